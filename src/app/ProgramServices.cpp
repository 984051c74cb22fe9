// The program's providers of the lower layers' services.
#include "app/ProgramServices.h"

#include <algorithm>
#include <cstring>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "dialogs/options/CaretOptions.h"
#include "dialogs/ChooseLang.h"
#include "dialogs/InsertSymbolFrm.h"
#include "docwindow/DocForm.h"
#include "editing/fields/FieldUpdate.h"
#include "editing/SymbolsAndEnvelopes.h"
#include "editing/TextConversion.h"
#include "editing/UndoHistory.h"
#include "files/DocOpen.h"
#include "files/Encrypt.h"
#include "files/RtfWriter.h"
#include "formats/html/HtmlWalk.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/CodePages.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/controls/ControlServices.h"
#include "framework/DateTime.h"
#include "framework/Exceptions.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/controls/NumEdits.h"
#include "framework/graphics/Png.h"
#include "framework/controls/RichViewer.h"
#include "framework/Streams.h"
#include "framework/Utf8.h"
#include "layout/BoxWalk.h"
#include "layout/DocPreview.h"
#include "layout/envelopes/Envelopes.h"
#include "layout/envelopes/ManageAddrBooks.h"
#include "layout/PaintLines.h"
#include "layout/print/PrintServices.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "platform/Clipboard.h"
#include "platform/Keyboard.h"
#include "platform/User.h"
#include "proofing/find/FindReplaceForm.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "proofing/spelling/WordForms.h"
#include "shell/clipboard/ClippyBank.h"
#include "framework/base/Consts.h"
#include "shell/BackgroundWork.h"
#include "shell/documents/DocDisp.h"
#include "shell/folders/FilePreview.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/HelpManager.h"
#include "shell/Languages.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/mainwindow/PrintSnapshot.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/sound/SoundManager.h"
#include "shell/startup/CommandLine.h"
#include "shell/startup/StartUp.h"
#include "shell/mainwindow/StatusBar.h"
#include "shell/settings/StoredPaths.h"

namespace app {

namespace {

constexpr int kFontHelpContext = 9000;

// ---- PNG

bool DecodePng(std::string_view png, std::string* dib) {
    if (!dib || png.empty() || png.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    try {
        TMemoryStream input;
        input.Write(png.data(), static_cast<int>(png.size()));
        input.MoveTo(0);
        TPNGImage image;
        image.LoadFromStream(input);
        TMemoryStream output;
        image.TBitmap::SaveToStream(output);
        // A bitmap file: the 14-byte file header, then the packed DIB.
        const std::string bytes = output.Bytes();
        if (bytes.size() <= 14)
            return false;
        dib->assign(bytes, 14, std::string::npos);
        return true;
    } catch (...) {
        return false;
    }
}

// ---- system dialogs

class ProgramDialogSettings : public TDialogSettings {
public:
    // The six remembered folders are the options' last-used folders, so that a dialog starts
    // where the user last went, in this run and the next.
    // One that is gone, or a default not made yet, gives way to the nearest folder above it that
    // exists rather than to the program's working folder.
    std::u16string LastDialogFolder(int kind) override {
        if (kind < 0 || kind >= kDialogFolderKinds)
            return {};
        std::u16string folder = Options().Paths[static_cast<std::size_t>(kind)];
        while (!folder.empty() && !FolderExists(folder)) {
            folder = RemoveTrailingBackslash(folder);
            const std::size_t slash = folder.rfind(u'/');
            folder.resize(slash == std::u16string::npos ? 0 : slash + 1);
        }
        return folder;
    }
    void SetLastDialogFolder(int kind, const std::u16string& folder) override {
        if (kind < 0 || kind >= kDialogFolderKinds || folder.empty())
            return;
        std::u16string& kept = Options().Paths[static_cast<std::size_t>(kind)];
        kept = folder;
        AppendBackslash(kept);
    }
    std::int32_t OpenDlgSize() override { return Options().OpenDlgSize; }
    void SetOpenDlgSize(std::int32_t value) override { Options().OpenDlgSize = ClampOpenDlgSize(value); }
    // The options keep the 16 colours as 64 bytes, low byte first; a never-set colour reads as
    // all bits set and shows as white.
    std::array<COLORREF, 16> ColDlgCustCols() override {
        std::array<COLORREF, 16> colours{};
        const auto& bytes = Options().ColDlgCustCols;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            COLORREF c = 0;
            for (int b = 3; b >= 0; --b)
                c = (c << 8) | bytes[i * 4 + static_cast<std::size_t>(b)];
            colours[i] = c == 0xFFFFFFFFu ? RGB(255, 255, 255) : c;
        }
        return colours;
    }
    void SetColDlgCustCols(const std::array<COLORREF, 16>& colours) override {
        auto& bytes = Options().ColDlgCustCols;
        for (std::size_t i = 0; i < colours.size(); ++i)
            for (int b = 0; b < 4; ++b)
                bytes[i * 4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(colours[i] >> (8 * b));
    }
};
ProgramDialogSettings dialogSettings;

class ProgramDialogServices : public TDialogServices {
public:
    // The monitor that holds the main window.
    RECT CurrentMonitorRect() override {
        if (MainForm && MainForm->HasWindow()) {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(MonitorFromWindow(MainForm->Handle(), MONITOR_DEFAULTTOPRIMARY), &info))
                return info.rcMonitor;
        }
        return TDialogServices::CurrentMonitorRect();
    }
};
ProgramDialogServices dialogServices;

// ---- controls

class ProgramControlServices : public TControlServices {
public:
    void UpdateUI() override {
        if (MainForm && MainForm->UIStale())
            MainForm->UpdateUI();
    }
    void PlayEventSound(int event) override { ::PlayEventSound(event); }
};
ProgramControlServices controlServices;

class ProgramNumEditServices : public TNumEditServices {
public:
    void ShowWarningMessage(const std::string& text) override { ::ShowWarningMessage(text); }
};
ProgramNumEditServices numEditServices;

// ---- address books, envelopes, printing

// The "Envelopes" settings live in the options; the services hand out a copy taken at first
// use and write it back when the caller stores it.
class ProgramAddressBookServices : public layout::AddressBookServices {
public:
    std::u16string UserFilesFolder() override {
        std::u16string folder = UserFilesFolderOrDefault(::UserFilesFolder());
        while (!folder.empty() && folder.back() == u'/')
            folder.pop_back();
        return folder;
    }
    layout::EnvelopeOptions& Options() override {
        if (!loaded_) {
            const TOptions& o = ::Options();
            options_.LastAddrBook = o.LastAddrBook;
            options_.LastAddr = o.LastAddr;
            options_.CSVNames = o.CSVNames;
            options_.RetAddr = o.RetAddr;
            options_.CSVTemplate = o.CSVTemplate;
            options_.AddrFont = o.AddrFont;
            options_.Flags = o.EnvFlags;
            options_.Width = o.EnvWidth;
            options_.Height = o.EnvHeight;
            options_.DALeft = o.DALeft;
            options_.DATop = o.DATop;
            options_.RALeft = o.RALeft;
            options_.RATop = o.RATop;
            loaded_ = true;
        }
        return options_;
    }
    void SaveOptions() override {
        TOptions& o = ::Options();
        const layout::EnvelopeOptions& e = Options();
        o.LastAddrBook = e.LastAddrBook;
        o.LastAddr = e.LastAddr;
        o.CSVNames = e.CSVNames;
        o.RetAddr = e.RetAddr;
        o.CSVTemplate = e.CSVTemplate;
        o.AddrFont = e.AddrFont;
        o.EnvFlags = e.Flags;
        o.EnvWidth = e.Width;
        o.EnvHeight = e.Height;
        o.DALeft = e.DALeft;
        o.DATop = e.DATop;
        o.RALeft = e.RALeft;
        o.RATop = e.RATop;
    }
    void Reload() { loaded_ = false; }

private:
    layout::EnvelopeOptions options_;
    bool loaded_ = false;
};
ProgramAddressBookServices addressBookServices;

HWND MainWindowHandle() { return MainForm && MainForm->HasWindow() ? MainForm->Handle() : nullptr; }

// Disabling the main window takes the keyboard from the window that had it; enabling it again
// gives the keyboard back there when no other window of the program took it meanwhile, so that
// typing goes on in the document after a print.
void EnableMain(bool enable) {
    HWND window = MainWindowHandle();
    if (!window)
        return;
    static HWND focused = nullptr;
    if (!enable) {
        // A nested disabling finds the keyboard already gone and keeps the first one's window.
        if (HWND focus = GetFocus(); focus && (focus == window || IsChild(window, focus)))
            focused = focus;
        EnableWindow(window, FALSE);
        return;
    }
    EnableWindow(window, TRUE);
    HWND focus = GetFocus();
    const bool keyboardFree = !focus || focus == window || GetAncestor(focus, GA_ROOT) == window;
    if (keyboardFree && focused && IsWindow(focused) && IsChild(window, focused) && IsWindowVisible(focused)) {
        if (GetActiveWindow() != window)
            SetActiveWindow(window);
        SetFocus(focused);
    }
    focused = nullptr;
}

void RelayoutDocuments() {
    if (DocDispatcherExists())
        DocDispatcher().RefreshAllWindows();
}

// Envelopes go in through the editing layer's envelope action, each its own undo step (or
// one with the step before it).
class ProgramEnvelopeServices : public layout::EnvelopeServices {
public:
    std::vector<int> SelectedEnvelopePages(model::TDoc& document) override {
        return editing::SelectedEnvelopePages(document);
    }
    bool InsertEnvelope(model::TDoc& document, const std::u16string& delivery,
                        const std::optional<std::u16string>& returnAddress, bool forPrinting, bool continues) override {
        layout::EnvelopeOptions& options = layout::GetAddressBookServices().Options();
        editing::EnvelopeSettings settings{options.Width, options.Height, options.DALeft, options.DATop,
                                           options.RALeft, options.RATop, options.AddrFont};
        const bool inserted =
            editing::InsertEnvelopeStep(document, delivery, returnAddress, forPrinting, settings, continues);
        options.AddrFont = settings.templateText;
        return inserted;
    }
    model::TDoc* ActiveDocument(bool create) override {
        if (!DocDispatcherExists())
            return nullptr;
        if (!::ActiveDocument() && create)
            commands::CommandManager().ExecuteCommand(100);
        return ::ActiveDocument();
    }
    HWND MainWindow() override { return MainWindowHandle(); }
    void EnableMainWindow(bool enable) override { EnableMain(enable); }
    void TakeWindowSnapshot(model::TDoc&) override { TakeMainWindowSnapshot(); }
    void DropWindowSnapshot(model::TDoc&) override { DropMainWindowSnapshot(); }
    void RelayoutAllWindows() override { RelayoutDocuments(); }
    void ShowHelp(int topic) override { ShowHelpForId(topic); }
    // The address style's character format in the font dialog; the template, changed, is kept
    // as RTF text without line breaks (the caller strips them).
    bool EditAddressFont(std::string& addrFont, int style) override {
        std::unique_ptr<model::TDoc> styles = editing::OpenEnvelopeTemplate(addrFont);
        const std::int32_t index = styles ? styles->styleList->FindBuiltIn(style) : -1;
        if (index < 0)
            return false;
        model::TStyle& addressStyle = (*styles->styleList)[index];
        // The dialog shows the font as the address prints, its style's bases and defaults included.
        model::CharFormat format{};
        model::ResolveStyleFormatting(addressStyle, &format, nullptr, model::ResolveFlag::KeepLanguage);
        if (!commands::Dialogs().ShowFontFormatDialog(format, 0, kFontHelpContext))
            return false;
        format[model::CharSlot::Language] = addressStyle.format[model::CharSlot::Language];
        addressStyle.format = format;
        addrFont = files::WriteRtfToString(*styles);
        return true;
    }
    // A window sized to the envelope, its zoom in the caption.
    void ShowImagePreview(TBitmap& picture, const std::u16string& caption) override {
        ::ShowImagePreview(picture, caption, true);
    }
};
ProgramEnvelopeServices envelopeServices;

class ProgramPrintServices : public layout::PrintServices {
public:
    // "-p", "-pt" and "-npd": a print the command line asked for skips or confirms the dialog.
    layout::CommandLinePrint CommandLine() override { return CommandLinePrintSwitches(); }
    void ShowHelp(int topic) override { ShowHelpForId(topic); }
    layout::PrintSettings LoadPrintSettings() override {
        layout::PrintSettings settings;
        settings.flags = Options().PrintFlags;
        settings.duplexCodes = WideToUtf8(Options().PrnDuplexInfoEx);
        settings.bookletSize = Options().BookletSize;
        return settings;
    }
    void SavePrintSettings(const layout::PrintSettings& settings) override {
        Options().PrintFlags = settings.flags;
        Options().PrnDuplexInfoEx = Utf8ToWide(settings.duplexCodes);
        Options().BookletSize = NormalizeBookletSize(settings.bookletSize);
    }
    // "Update fields on print".
    bool UpdateFieldsBeforePrinting() override { return (Options().GeneralFlags & option_bits::kGeneralUpdateFieldsOnPrint) != 0; }
    void UpdateAllFields(model::TDoc& document) override {
        model::DocRange main{};
        main.start.paragraph = document.GetStoryStart(model::Story::Main);
        main.end.paragraph = document.GetStoryEnd(model::Story::Main);
        main.end.offset = document.ParLength(main.end.paragraph);
        editing::UpdateAllFields(document, nullptr, main);
    }
    // A print needs the current page counts at once, however large the document and however
    // recently the user typed.
    void RefreshPageDependentFields(model::TDoc& document) override { editing::RefreshPageDependentFields(document, true); }
    void SetPrintDate(model::TDoc& document) override { document.properties.printed = Now(); }
    // The pages are printed with their white space: the option is off for the time of printing
    // (the print re-lays the windows out afterwards).
    bool WhiteSpaceHidden() override { return (Options().ViewFlags & option_bits::kViewWhiteSpaceHidden) != 0; }
    void ToggleWhiteSpace(model::TDoc& document) override {
        Options().ViewFlags ^= option_bits::kViewWhiteSpaceHidden;
        document.ReformatAll();
    }
    int CountTrailingEnvelopePages(model::TDoc& document) override { return editing::CountEnvelopePages(document); }
    // The envelope pages (from the first line of the first to the end of the main story) are
    // selected, so that the Envelopes dialog offers to print them; the cursor then goes to the
    // end of the main story.
    void PrintEnvelopes(model::TDoc& document, int firstEnvelopePage) override {
        int paragraph = 0, offset = 0;
        if (!layout::PageStartPosition(document, firstEnvelopePage, paragraph, offset))
            return;
        const int last = document.GetStoryEnd(model::Story::Main);
        document.SetSelection(paragraph, offset, 0, std::max(0, document.ParLength(last) - 1), last);
        commands::CommandManager().ExecuteCommand(1200);
        const int story = document.GetStoryEnd(model::Story::Main);
        document.MoveCursorTo(model::DocPosition{story, document.ParLength(story), 0, 0}, 1, 0);
        document.Repaint();
    }
    // Print Selection prints a hidden copy of the selection, made as the clipboard makes one.
    model::TDoc* CopySelection(model::TDoc& document) override { return ScratchCopyOfSelection(document).release(); }
    void DropSelectionCopy(model::TDoc* copy) override { delete copy; }
    void EnableMainWindow(bool enable) override { EnableMain(enable); }
    void TakeWindowSnapshot(model::TDoc&) override { TakeMainWindowSnapshot(); }
    void DropWindowSnapshot(model::TDoc&) override { DropMainWindowSnapshot(); }
    void RelayoutAllWindows(model::TDoc&) override { RelayoutDocuments(); }
    HWND MainWindow() override { return MainWindowHandle(); }
    void BeginProgress(int maximum, const std::u16string& text) override {
        if (TStatusBar* bar = Bar()) {
            bar->SetProgress(0, maximum);
            bar->SetMessage(1, text);
        }
    }
    void StepProgress(int position) override {
        if (TStatusBar* bar = Bar())
            bar->SetProgressPosition(position);
    }
    void EndProgress() override {
        if (TStatusBar* bar = Bar())
            bar->SetMessage(0, {});
    }
    int ShowOptionalMessage(int index, const std::u16string& text, int kind) override {
        return ::ShowOptionalMessage(WideToUtf8(text), static_cast<std::uint8_t>(kind), index);
    }
    void ShowMessage(const std::u16string& text, int kind) override {
        // Kinds: 0 warning, 1 error, 2 information, as the message boxes number them.
        ShowMessageBox(WideToUtf8(text), static_cast<std::uint8_t>(std::clamp(kind, 0, 2)), ButtonBit(mbOK));
    }
    void ShowPrintMessage(const std::u16string& text, bool error) override { ShowMessage(text, error ? 1 : 0); }
    bool ConfirmPaperSubstitution(const std::u16string& text) override {
        return ShowMessageBox(WideToUtf8(text), 2, ButtonBit(mbOK) | ButtonBit(mbCancel)) == 1;
    }

private:
    static TStatusBar* Bar() { return MainForm ? MainForm->StatusBar : nullptr; }
};
ProgramPrintServices printServices;

// ---- fonts

class ProgramFontHost : public model::IFontManagerHost {
public:
    bool ConfirmUnavailableFont(const std::string& question, HWND control) override {
        if (control)
            SetFocus(control);
        return ::ShowOptionalMessage(question, kQuestion, kUnavailableFontMessage) == kYes;
    }
    void ReportBlankValue(const std::string& message, HWND control) override {
        if (control)
            SetFocus(control);
        ShowInfoMessage(message);
    }
    // Documents are laid out with the fonts as they are now, each by its next background
    // layout step once it is shown; the symbols window lists them.
    void FontsChanged() override {
        if (DocDispatcherExists())
            for (model::TDoc* document : DocDispatcher().Documents())
                RequestRelayoutAtCursor(*document);
        dialogs::RefreshInsertSymbolFonts();
        if (MainForm)
            MainForm->InvalidateUI();
    }
    void AddEntropy(std::uintptr_t value) override { files::AddEntropyValue(value); }

private:
    static constexpr int kUnavailableFontMessage = 10;
    static constexpr std::uint8_t kQuestion = 3;
    static constexpr int kYes = 6;
};
ProgramFontHost fontHost;

// The favourite fonts of the settings, and whether the font lists show only them; true when
// either changed.
bool ApplyFavouriteFonts(const TOptions& options) {
    if (!model::FontManager)
        return false;
    std::vector<std::u16string> favourites;
    for (const std::string& name : options.FavFonts)
        favourites.push_back(Utf8ToWide(name));
    const bool only = (options.GeneralFlags & option_bits::kGeneralFavouriteFontsOnly) != 0;
    model::TFontManager& fonts = *model::FontManager;
    if (fonts.FavouriteFonts() == favourites && fonts.FavouritesOnly() == only)
        return false;
    fonts.FavouriteFonts() = std::move(favourites);
    fonts.SetFavouritesOnly(only);
    return true;
}

// ---- keyboard layouts

// The conversion between keyboard layouts over the program's layout manager. The document's
// bytes are in the code page of the layout they were typed with; the result in the target's.
class ProgramKeyboardLayouts : public editing::KeyboardLayoutServices {
public:
    void Reload() override {
        if (LayoutManager)
            LayoutManager->Reload();
    }
    int Count() override { return LayoutManager ? LayoutManager->Count() : 0; }
    int CurrentIndex() override { return LayoutManager ? LayoutManager->CurrentIndex() : 0; }
    int IndexOfLanguage(int language) override { return LayoutManager ? LayoutManager->IndexOfLanguage(language) : -1; }
    HKL Handle(int index) override { return Valid(index) ? LayoutManager->Layout(index).Handle() : nullptr; }
    int Charset(int index) override {
        return Valid(index) ? static_cast<int>(LayoutManager->Layout(index).Charset()) : 0;
    }
    std::uint8_t ConvertChar(std::uint8_t code, int source, int target) override {
        if (!Valid(source) || !Valid(target))
            return code;
        const std::u16string typed =
            AnsiToWideCP(std::string(1, static_cast<char>(code)), LayoutManager->Layout(source).CodePage());
        if (typed.size() != 1)
            return code;
        const char16_t meant = LayoutManager->ConvertChar(typed[0], source, target);
        if (meant == typed[0])
            return code;
        // A character the target's code page cannot hold stays as typed.
        const std::string byte = WideToAnsiCP(std::u16string(1, meant), LayoutManager->Layout(target).CodePage());
        if (byte.size() != 1 || (byte[0] == '?' && meant != u'?'))
            return code;
        return static_cast<std::uint8_t>(byte[0]);
    }
    bool ChooseLayouts(model::TDoc&, int& source, int& target) override {
        return LayoutManager && dialogs::ChooseKeyLayout(*LayoutManager, source, target);
    }
    void Activate(int index) override {
        if (Valid(index))
            ActivateKeyboardLayout(LayoutManager->Layout(index).Handle(), 0);
    }

private:
    static bool Valid(int index) { return LayoutManager && index >= 0 && index < LayoutManager->Count(); }
};
ProgramKeyboardLayouts keyboardLayouts;

void PreviewStatusText(const std::u16string* text) {
    TStatusBar* bar = MainForm ? MainForm->StatusBar : nullptr;
    if (text)
        PushStatusText(bar, *text);
    else
        PopStatusText(bar);
}

}  // namespace

void InstallPngDecoder() { platform::clipboard::SetPngDecoder(&DecodePng); }

void InstallDialogSettings() {
    SetDialogSettings(&dialogSettings);
    SetDialogServices(&dialogServices);
}

void RemoveDialogSettings() {
    SetDialogSettings(nullptr);
    SetDialogServices(nullptr);
}

void InstallControlServices() { SetControlServices(&controlServices); }

void InstallMessageSeparatorTest() {
    SetMessageSeparatorTest([](char16_t c) { return c < 128 && WordSeparators[c] != 0; });
}

void InstallNumEditServices() { SetNumEditServices(&numEditServices); }

void InstallPageBackgroundQuery() {
    SetPageBackgroundQuery([]() -> COLORREF { return model::ColorManager().ActivePalette().Color(model::cePageBackground); });
}

void InstallElisionLanguageQuery() {
    editing::SetElisionLanguageQuery([](LANGID language) { return proofing::IsElisionLanguage(language); });
}

void InstallClippyTemplateLoader() {
    SetClippyTemplateLoader([](model::TDoc& document) {
        if (!DocDispatcherExists())
            return false;
        const std::u16string path = DocDispatcher().GetTemplatesFolder() + u"Vodedi Daru.rtf";
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return false;
        files::DocOpeningOptions options;
        options.fileName = path;
        options.format = model::DocFormat::Rtf;
        options.withoutQuestions = true;
        options.complete = true;
        return files::OpenDocument(document, options);
    });
}

void InstallHtmlPasteTargetQuery() {
    formats::SetHtmlPasteTargetQuery([](formats::HtmlPasteTarget& target) {
        model::TDoc* document = DocDispatcherExists() ? ::ActiveDocument() : nullptr;
        if (!document)
            return false;
        target.baseFormat = document->cursorFormat;
        if (model::TSection* section = document->GetSectionOfParagraph(document->cursor.paragraph)) {
            const model::PageSetup& page = section->pageSetup;
            target.availableWidth = page.pageWidth - page.leftMargin - page.rightMargin;
            target.availableHeight = page.pageHeight - page.topMargin - page.bottomMargin;
        }
        return true;
    });
}

void InstallPreviewStatusText() { layout::SetPreviewStatusText(&PreviewStatusText); }

void InstallAddressBookServices() {
    addressBookServices.Reload();
    layout::SetAddressBookServices(&addressBookServices);
}

void InstallEnvelopeServices() { layout::SetEnvelopeServices(&envelopeServices); }

void InstallPrintServices() { layout::SetPrintServices(&printServices); }

void RemovePrintingServices() {
    layout::SetPrintServices(nullptr);
    layout::SetEnvelopeServices(nullptr);
    layout::SetAddressBookServices(nullptr);
}

void InstallKeyboardLayouts() { editing::SetKeyboardLayoutServices(&keyboardLayouts); }
void RemoveKeyboardLayouts() { editing::SetKeyboardLayoutServices(nullptr); }

void InstallFontManagerHost() { SetFontManagerHost(&fontHost); }
void RemoveFontManagerHost() { SetFontManagerHost(nullptr); }

void ApplyOptionsToServices() {
    const TOptions& o = Options();
    // The font lists follow the favourite fonts; an open symbols window lists them again.
    if (ApplyFavouriteFonts(o))
        dialogs::RefreshInsertSymbolFonts();
    formats::HtmlReaderOptions html = formats::GetHtmlReaderOptions();
    html.underlineLinks = o.HLinkULine != 0;
    html.linkColor = static_cast<COLORREF>(o.HLinkColor);
    formats::SetHtmlReaderOptions(html);
    // The settings may have been read again: the envelope settings are taken afresh.
    addressBookServices.Reload();
    // The spelling options; the manager's hooks are installed once with spelling as you type.
    proofing::TSpellcheckManager& spelling = proofing::SpellcheckManager();
    spelling.SCFlags = o.SCFlags;
    for (auto& spellchecker : spelling.Spellcheckers)
        spellchecker->SCFlags = o.SCFlags;
    layout::DisplayOptions().checkSpellingAsYouType = (o.SCFlags & proofing::kSpellAsYouType) != 0;
    layout::DisplayOptions().spellingMarks = (o.SCFlags & proofing::kSpellUnderline) != 0;
    // The kinds of special symbols shown, and when fields are shaded: the option counts 0 never,
    // 1 with special symbols, 2 always; the painter 0 never, 1 always, 2 with the symbols.
    layout::TDisplayOptions& display = layout::DisplayOptions();
    const std::uint32_t kinds = static_cast<std::uint32_t>(o.SpecSymbTypesEx);
    display.tabs = (kinds & 0x01) != 0;
    display.spaces = (kinds & 0x02) != 0;
    display.paragraphMarks = (kinds & 0x04) != 0;
    display.optionalHyphens = (kinds & 0x08) != 0;
    display.bookmarks = (kinds & 0x10) != 0;
    display.noteFrames = (kinds & 0x20) != 0;
    display.fieldShading = o.FldShading == 2 ? 1 : o.FldShading == 1 ? 2 : 0;
    // The text cursor's look.
    dialogs::ApplyTextCursorSettings(o);
    // The find options and the length of the search histories.
    proofing::FindSettingsChanged();
}

}  // namespace app
