/*
 * Runs the options dialog on a working copy of the program's options. Start fills the form,
 * ControlChange carries the controls into Copy, and UpdateControls carries Copy back into the
 * controls with ready_ false, so that the handlers ignore changes the code makes itself. Colours,
 * font sizes and optional messages are changed in the live options while the dialog is open, so
 * ShowOptionsDialog keeps their old values and puts them back unless the user accepts. On OK it
 * makes the copy live and refreshes what depends on it. A new user folder or a loaded settings
 * file takes effect through a restart.
 */
#include "dialogs/options/OptEdFrm.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "commands/Command.h"
#include "commands/FontPreviewTip.h"
#include "dialogs/options/DocFmtAssocFrm.h"
#include "docwindow/ActiveDocument.h"
#include "dialogs/options/EditColPal.h"
#include "dialogs/format/FontSizes.h"
#include "dialogs/options/OptionalMsg.h"
#include "dialogs/SpellcheckEdit.h"
#include "panels/ControlBrd.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "dialogs/format/FormatDialog.h"
#include "dialogs/StrListEdit.h"
#include "dialogs/options/TxtSettings.h"
#include "framework/controls/AdvComboBox.h"
#include "framework/graphics/Canvas.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/controls/StrEdit.h"
#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "framework/UiTexts.h"
#include "layout/envelopes/ManageAddrBooks.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "platform/Files.h"
#include "shell/backup/BackupDialogs.h"
#include "shell/documents/DocDisp.h"
#include "shell/folders/FolderBrowser.h"
#include "shell/startup/HandOver.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/StoredPaths.h"
#include "shell/SysData.h"
#include "shell/startup/ExitProgram.h"
#include <sys/stat.h>
#include "platform/ServicePorts.h"

namespace dialogs {

const TClass TOptionsEditorFormClass{"TOptionsEditorForm", &TStdDlgFormClass,
                                     &CreateComponent<TOptionsEditorForm>, {}, {}, {}};

// These two survive the form: ShowOptionsDialog records them after each run, accepted or not, and
// a negative page argument reopens the dialog at LastOptionsPage.
int LastOptionsPage = 0;
int LastColorItem = 0;
// The user folder as chosen, empty for the default one. It is kept outside the form because it is
// compared with the stored folder after the form has been destroyed.
std::u16string NewUserFolder;

namespace {

constexpr int kOptEdFrmHelpContext = 24000;
constexpr int kExitCommand = 360, kOptEdFrmFullScreenCommand = 7000;
// The seven symbol bits that have a check box, 0x01 to 0x40. Bit 0x80 of the same option has no
// box and is left out here.
constexpr std::uint32_t kSysSymbolsAll = 0x7F;
// Two bits rather than one. VivirUdedRule offers to enable the feature only while the second is
// set and the first is clear, so with neither set the user is not asked.
constexpr std::uint32_t kEditVivirUdedOn = 0x1000, kEditVivirUdedOff = 0x2000;
constexpr std::uint32_t kSCAsYouType = 0x80;

// Fields the check boxes stand for.
enum Field : int { fGeneral, fView, fEdit, fLoadSave, fSC, fSymbols, fFullScreen };
// The bits each field's change handler rebuilds; the other bits stay as they are.
constexpr std::uint32_t kFieldMasks[] = {0x3F000000, 0x0103, 0x00118DFF, 0x034F, 0xFFFF, 0x7F, 0xFF};

// One check box and the option bit behind it. With setWhenClear the bit means the opposite of the
// box, which is then checked while the bit is 0. Entries of fSymbols and fFullScreen have their
// own branches, which do not read setWhenClear.
struct BoxBit {
    const char* name;
    int field;
    std::uint32_t bit;
    bool setWhenClear;
};
// A bit of fGeneral, fView, fEdit or fLoadSave must also be in that field's entry of kFieldMasks.
// Otherwise the old bit would be carried over and unchecking the box could not clear it.
constexpr BoxBit kBoxBits[] = {
    {"NewDocAtStartUpChkBx", fGeneral, 0x01000000, false},
    {"ContNumChkBx", fGeneral, 0x04000000, false},
    {"ShowTemplChkBx", fGeneral, 0x02000000, false},
    {"FullPathsChkBx", fGeneral, 0x08000000, false},
    {"UpdateFldsChkBx", fGeneral, 0x20000000, false},
    {"FavFntChkBx", fGeneral, 0x10000000, false},
    {"ViewTabsChkBx", fSymbols, 0x01, false},
    {"ViewSpacesChkBx", fSymbols, 0x02, false},
    {"ViewParsChkBx", fSymbols, 0x04, false},
    {"ViewOptHyphChkBx", fSymbols, 0x08, false},
    {"ViewBkmrksChkBx", fSymbols, 0x10, false},
    {"ViewFootEndChkBx", fSymbols, 0x20, false},
    {"ViewXEChkBx", fSymbols, 0x40, false},
    {"FSMainMenuChkBx", fFullScreen, 0x01, true},
    {"FSToolbarChkBx", fFullScreen, 0x02, true},
    {"FSRulerChkBx", fFullScreen, 0x04, true},
    {"FSScrollbarChkBx", fFullScreen, 0x08, true},
    {"FSCtrlBrdChkBx", fFullScreen, 0x10, true},
    {"FSDocBarChkBx", fFullScreen, 0x20, true},
    {"FSStatusBarChkBx", fFullScreen, 0x40, true},
    {"FSTaskbarChkBx", fFullScreen, 0x80, true},
    {"PicPlchldChkBx", fView, 0x0001, false},
    {"CentDraftChkBx", fView, 0x0002, false},
    {"HideDocBarChkBx", fView, 0x0100, false},
    {"SelWholeWordsChkBx", fEdit, 0x10, false},
    {"DiscreteScrollChkBx", fEdit, 0x40, false},
    {"FrmtWithoutSelChkBx", fEdit, 0x80, false},
    {"URLsAsWordsChkBx", fEdit, 0x100, false},
    {"TabLstLvlChkBx", fEdit, 0x400, false},
    {"CtrlClkHLinkChkBx", fEdit, 0x8000, false},
    {"SelInstancesChkBx", fEdit, 0x10000, true},
    {"DragDropChkBx", fEdit, 0x1, false},
    {"GrpUndoChkBx", fEdit, 0x2, false},
    {"UndoAfterSaveChkBx", fEdit, 0x4, false},
    {"FindWordAtCursorChkBx", fEdit, 0x8, false},
    {"SmartCutChkBx", fEdit, 0x20, false},
    {"ClprdHstrChkBx", fEdit, 0x800, false},
    {"FastNavChkBx", fEdit, 0x100000, true},
    {"CompactRTFChkBx", fLoadSave, 0x1, false},
    {"FileNameFromDocChkBx", fLoadSave, 0x2, false},
    {"OfferDocPropChkBx", fLoadSave, 0x4, false},
    {"SaveCaretPosChkBx", fLoadSave, 0x8, false},
    {"ReloadDocsChkBx", fLoadSave, 0x40, false},
    {"HLinkChkBx", fLoadSave, 0x100, false},
    {"LoadImgChkBx", fLoadSave, 0x200, false},
    {"SplChkAsYouTypeChkBx", fSC, 0x80, false},
    {"UlineSpellMistChkBx", fSC, 0x100, false},
    {"CapWordsChkBx", fSC, 0x1, false},
    {"AllCapsWordsChkBx", fSC, 0x2, false},
    {"WordsWithNumsChkBx", fSC, 0x4, false},
    {"MixedCaseChkBx", fSC, 0x8, false},
    {"URLsChkBx", fSC, 0x10, false},
    {"DbldWordsChkBx", fSC, 0x40, false},
};

// The position in this list is the number stored in FldShading, 0 to 2, so reordering the texts
// would change what stored options mean.
constexpr const char* kShadingNames[] = {"Never", "When the \"Special Symbols\" mode is on", "Always"};

// Null until SetCaretOptionsRunner is called; while it is null the button for it stays hidden.
CaretOptionsRunner caretRunner = nullptr;

// The entries are matched by position and must follow the member order of OptionsDialogServices.
// The lambdas look at MainForm when called, not when the table is built, and without a main window
// closing counts as allowed.
const OptionsDialogServices& OptEdFrmSystemServices() {
    static const OptionsDialogServices services{
        [] { return CountRunningInstances(); },
        [](int command) { commands::CommandManager().ExecuteCommand(command); },
        [] { return MainForm && MainForm->FullScreen(); },
        [] { return !MainForm || MainForm->MayClose(); },
        [] {
            if (MainForm)
                MainForm->Close();
        },
        [](std::u16string& folder) { return BrowseForFolder("Choose a folder for your user files:", folder); },
        [] { return GetOptionsHolder().SettingsFileName(); },
        &ProgramFilePath};
    return services;
}

// Not owned. Whoever sets it must keep the object alive while a dialog runs, since
// ShowOptionsDialog holds a reference to it throughout. Null selects the system services.
const OptionsDialogServices* optEdFrmCurrentServices = nullptr;

const OptionsDialogServices& OptEdFrmServices() { return optEdFrmCurrentServices ? *optEdFrmCurrentServices : OptEdFrmSystemServices(); }

// Compares the text of the paths only, without asking the file system: a trailing separator and
// letter case do not count, so "/Data/My" equals "/data/my", but two routes to one folder through
// a link differ.
bool SameFolder(const std::u16string& a, const std::u16string& b) {
    const std::u16string x = RemoveTrailingBackslash(a), y = RemoveTrailingBackslash(b);
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char16_t p, char16_t q) {
               return std::towlower(static_cast<wint_t>(p)) == std::towlower(static_cast<wint_t>(q));
           });
}

// The folder a stored value stands for: the value itself, or the default folder when empty.
std::u16string DefaultUserFolderPath(const std::u16string& value) {
    return RemoveTrailingBackslash(UserFilesFolderOrDefault(value));
}

// A folder that may not hold the user files: the file system's root or a mount point's.
bool IsRootFolder(const std::u16string& path) {
    // A path that is empty or ends in a separator is taken for a root without asking the disk, so
    // an ordinary folder has to come without the trailing one.
    if (path.empty() || path.back() == u'/' || path.back() == u'\\')
        return true;
    std::error_code error;
    const std::filesystem::path folder(WideToUtf8(path));
    const auto here = std::filesystem::status(folder, error);
    // Something that cannot be examined or is no directory is not reported as a root; the function
    // answers true only for what it could establish.
    if (error || !std::filesystem::is_directory(here))
        return false;
    struct stat self {}, parent {};
    const std::string text = folder.string();
    const std::string up = (folder / "..").string();
    if (::stat(text.c_str(), &self) != 0 || ::stat(up.c_str(), &parent) != 0)
        return false;
    // A parent on another device marks a mount point. On the same device only the file system's
    // root shares its inode with its parent, because ".." of the root is the root itself.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// Copies the file over the target through a temporary file beside it, so that a failure leaves
// the target whole.
bool ReplaceFile(const std::u16string& source, const std::u16string& target) {
    std::error_code error;
    const std::filesystem::path to(WideToUtf8(target));
    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system and can replace the target in one step.
    const std::filesystem::path temp = to.string() + ".new";
    // overwrite_existing also covers a ".new" file left behind by an interrupted earlier attempt,
    // which would otherwise make the copy fail.
    if (!std::filesystem::copy_file(WideToUtf8(source), temp, std::filesystem::copy_options::overwrite_existing, error)) {
        std::filesystem::remove(temp, error);
        return false;
    }
    std::filesystem::rename(temp, to, error);
    if (error) {
        std::filesystem::remove(temp, error);
        return false;
    }
    return true;
}

// Names are ignored on purpose of the comparison: colours edited by hand until they equal a listed
// scheme are recognised as that scheme by UpdateColorControls.
bool SchemeColorsEqual(const model::TColorScheme& a, const model::TColorScheme& b) { return a.colors == b.colors; }

}  // namespace

void SetOptionsDialogServices(const OptionsDialogServices* services) { optEdFrmCurrentServices = services; }

// Has to be called before the form is created, because ResourcesRead decides there whether the
// text cursor button is visible.
void SetCaretOptionsRunner(CaretOptionsRunner runner) { caretRunner = runner; }
QUILLORA_SERVICE_PORT(SetCaretOptionsRunner, caretRunner != nullptr);

// An index outside the built-in list yields a default-constructed scheme instead of reading past
// the table.
model::TColorScheme BuiltInColorScheme(int index) {
    model::TColorScheme scheme;
    if (index < 0 || index >= kBuiltInSchemeCount)
        return scheme;
    scheme.SetFromHex(BuiltInColorSchemes[index].Colors);
    scheme.name = Utf8ToWide(BuiltInColorSchemes[index].Name);
    return scheme;
}

// Empties each slot in place and forgets the return point as well. ShowOptionsDialog calls it when
// bit 0x100000 of EditFlags is set, which is the case while FastNavChkBx is unchecked.
void DropFastNavigationCache() {
    if (!DocDispatcherExists())
        return;
    for (TDocDispatcher::FastNavSlot& slot : DocDispatcher().fastNavSlots) {
        slot.document = nullptr;
        slot.marks.clear();
    }
    DocDispatcher().fastNavReturn = nullptr;
}

TOptionsEditorForm::TOptionsEditorForm(TComponent* owner) : TStdDlgForm(owner) {}

TOptionsEditorForm::~TOptionsEditorForm() = default;

// Looks the controls up by name and connects their handlers. A control the form does not have
// leaves its pointer null, which is why later code tests the pointers before use. It must have run
// before Start, which fills these controls.
void TOptionsEditorForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    Pages = FindComponentAs<TPageControl>(this, "PageControl");
    HistEdt = FindComponentAs<TUpDownEdit>(this, "HistEdt");
    SafeguardIntEdt = FindComponentAs<TUpDownEdit>(this, "SafeguardIntEdt");
    MeasSysCmbBx = FindComponentAs<TComboBox>(this, "MeasSysCmbBx");
    FieldShadingCmbBx = FindComponentAs<TComboBox>(this, "FieldShadingCmbBx");
    ColSchemeCmbBx = FindComponentAs<TComboBox>(this, "ColSchemeCmbBx");
    UserNameEdt = FindComponentAs<TEdit>(this, "UserNameEdt");
    UserFolderEdt = FindComponentAs<TEdit>(this, "UserFolderEdt");
    HLinkColCmbBx = FindComponentAs<TColorPalComboBox>(this, "HLinkColCmbBx");
    ColCmbBx = FindComponentAs<TColorPalComboBox>(this, "ColCmbBx");
    ViewAllSymbChkBx = FindComponentAs<TCheckBox>(this, "ViewAllSymbChkBx");
    SafeguardChkBx = FindComponentAs<TCheckBox>(this, "SafeguardChkBx");
    SplChkAsYouTypeChkBx = FindComponentAs<TCheckBox>(this, "SplChkAsYouTypeChkBx");
    UlineSpellMistChkBx = FindComponentAs<TCheckBox>(this, "UlineSpellMistChkBx");
    HLinkULineChkBx = FindComponentAs<TCheckBox>(this, "HLinkULineChkBx");
    FavFntChkBx = FindComponentAs<TCheckBox>(this, "FavFntChkBx");
    BrowseBtn = FindComponentAs<TButton>(this, "BrowseBtn");
    CaretOptBtn = FindComponentAs<TButton>(this, "CaretOptBtn");
    DelColSchemeBtn = FindComponentAs<TButton>(this, "DelColSchemeBtn");
    ColItemLstBx = FindComponentAs<TListBox>(this, "ColItemLstBx");

    TNotifyEvent change = [this](TObject* sender) { ControlChange(sender); };
    // Only boxes found on the form enter bitBoxes_. ControlChange clears the masked bits before it
    // reads the boxes, so taking a box off the form drops its bit at the next change instead of
    // preserving it.
    for (const BoxBit& entry : kBoxBits)
        if (TCheckBox* box = FindComponentAs<TCheckBox>(this, entry.name)) {
            bitBoxes_.push_back({box, entry.field, entry.bit, entry.setWhenClear});
            box->OnClick = change;
        }
    if (HLinkULineChkBx)
        HLinkULineChkBx->OnClick = change;
    if (ViewAllSymbChkBx)
        ViewAllSymbChkBx->OnClick = [this](TObject*) { ViewAllSymbChkBxClick(); };
    if (SafeguardChkBx)
        SafeguardChkBx->OnClick = [this](TObject*) { AutoSavingCheckBoxClick(); };
    for (TValEdit* edit : {static_cast<TValEdit*>(HistEdt), static_cast<TValEdit*>(SafeguardIntEdt)})
        if (edit) {
            edit->NotifyChange = 1;
            edit->OnValChange = change;
        }
    for (TComboBox* box : {MeasSysCmbBx, FieldShadingCmbBx})
        if (box)
            box->OnChange = change;
    if (UserNameEdt)
        UserNameEdt->OnChange = change;
    if (HLinkColCmbBx)
        HLinkColCmbBx->OnChange = change;
    if (ColCmbBx)
        ColCmbBx->OnChange = change;
    if (ColItemLstBx) {
        // A click on a row changes no option. It goes through ControlChange for the UpdateControls
        // call at its end, which loads the colour box with the colour of the newly selected
        // element.
        ColItemLstBx->OnClick = change;
        ColItemLstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) { DrawColorItem(index, rect); };
    }
    if (CaretOptBtn)
        CaretOptBtn->OnClick = change;
    if (ColSchemeCmbBx)
        ColSchemeCmbBx->OnChange = [this](TObject*) { ColSchemeCmbBxChange(); };
    // Connects a button to a method without parameters and skips a button that is missing. The
    // click handler captures the method pointer by value, because bind has long returned when the
    // click comes.
    auto bind = [this](const char* name, void (TOptionsEditorForm::*handler)()) {
        if (TButton* button = FindComponentAs<TButton>(this, name))
            button->OnClick = [this, handler](TObject*) { (this->*handler)(); };
    };
    bind("FavFnt", &TOptionsEditorForm::FavFntBtnClick);
    bind("FntSizesBtn", &TOptionsEditorForm::FntSizesBtnClick);
    bind("OptMsgBtn", &TOptionsEditorForm::OptMsgBtnClick);
    bind("FmtNTmplBtn", &TOptionsEditorForm::FmtNTmplBtnClick);
    bind("AdrBkBtn", &TOptionsEditorForm::AdrBkBtnClick);
    bind("BackupFilesBtn", &TOptionsEditorForm::BackupFilesBtnClick);
    bind("TxtSettingsBtn", &TOptionsEditorForm::TxtSettingsBtnClick);
    bind("BrowseBtn", &TOptionsEditorForm::BrowseClick);
    bind("SCSysBtn", &TOptionsEditorForm::SCSysBtnClick);
    bind("SaveBtn", &TOptionsEditorForm::SaveBtnClick);
    bind("LoadBtn", &TOptionsEditorForm::LoadBtnClick);
    bind("SaveColSchemeBtn", &TOptionsEditorForm::SaveColSchemeBtnClick);
    bind("DelColSchemeBtn", &TOptionsEditorForm::DelColSchemeBtnClick);
    // Shown once the start-up has given the Text Cursor Options dialog.
    if (CaretOptBtn)
        CaretOptBtn->SetVisible(caretRunner != nullptr);
}

// Call once, after the form's resources were read and before it is shown: the lists are appended
// to, so a second call would double their entries. The closing UpdateControls sets ready_, and
// from then on the handlers react.
void TOptionsEditorForm::Start() {
    Copy = Options();
    // The favourites are edited in this separate list and joined with Copy again in SaveBtnClick
    // and on OK.
    FavFonts = Copy.FavFonts;
    if (MeasSysCmbBx)
        for (const char* name : MeasurementUnitNames)
            MeasSysCmbBx->Items.Add(name);
    if (FieldShadingCmbBx)
        for (const char* name : kShadingNames)
            FieldShadingCmbBx->Items.Add(name);
    if (HLinkColCmbBx) {
        // The first special entry stores kAutoColorValue but is drawn in the system's window text
        // colour, so the stored value stays automatic rather than becoming a fixed colour.
        HLinkColCmbBx->Palette->SpecialValue[0] = kAutoColorValue;
        HLinkColCmbBx->Palette->SpecialColor[0] = GetSysColor(COLOR_WINDOWTEXT);
        HLinkColCmbBx->Palette->SpecialCaption[0] = u"Auto";
        HLinkColCmbBx->Palette->SpecialShown[0] = true;
        HLinkColCmbBx->Palette->SpecialShown[1] = false;
        HLinkColCmbBx->Palette->Rebuild();
    }
    for (TUpDownEdit* edit : {HistEdt, SafeguardIntEdt})
        if (edit)
            edit->SetMin(0);
    if (HistEdt)
        HistEdt->SetMax(30);
    if (SafeguardIntEdt)
        SafeguardIntEdt->SetMax(120);
    // The colour schemes: the dialog's own scheme, the built-in ones, then the user's.
    Scheme.SetFromHex(Copy.Colors2);
    // The built-in schemes must hold the first kBuiltInSchemeCount places. Deleting, name checks
    // and the saving of user schemes tell built-in from user schemes by index alone.
    for (int i = 0; i < kBuiltInSchemeCount; ++i)
        SchemeList.push_back(BuiltInColorScheme(i));
    for (const TUserColorScheme& user : Copy.UserSchemes) {
        model::TColorScheme scheme;
        scheme.SetFromHex(user.data);
        scheme.name = user.name;
        SchemeList.push_back(scheme);
    }
    // The combo box and SchemeList share their indices, so each later insertion or deletion has to
    // be made in both.
    if (ColSchemeCmbBx)
        for (const model::TColorScheme& scheme : SchemeList)
            ColSchemeCmbBx->Items.AddWide(scheme.name);
    if (ColItemLstBx) {
        // Rows follow kColorItemOrder, so a row number is not an element number; SelectedColorItem
        // and DrawColorItem translate through the same table.
        for (int item : kColorItemOrder)
            ColItemLstBx->Items.Add(ColorElementNames[item]);
        ColItemLstBx->SetItemIndex(0);
    }
    if (ColCmbBx) {
        // The value that stands for the system colour. In Scheme.colors, which holds signed
        // numbers, it is kept as -1, and the casts in both directions preserve it.
        ColCmbBx->Palette->SpecialValue[0] = 0xFFFFFFFFu;
        ColCmbBx->Palette->SpecialCaption[0] = u"System Color";
        ColCmbBx->Palette->SpecialShown[0] = true;
        ColCmbBx->Palette->SpecialShown[1] = false;
        ColCmbBx->Palette->Rebuild();
    }
    UpdateControls(nullptr);
}

// Only for the five fields kept as plain flag words. The default case serves fSC; fSymbols and
// fFullScreen live in SpecSymbTypesEx and FSGUI and must not be passed, or they would get the
// spelling flags.
std::uint32_t& TOptionsEditorForm::Field(int field) {
    switch (field) {
    case fGeneral: return Copy.GeneralFlags;
    case fView: return Copy.ViewFlags;
    case fEdit: return Copy.EditFlags;
    case fLoadSave: return Copy.LoadSaveFlags;
    default: return Copy.SCFlags;
    }
}

// The shared change handler: it reads the controls into Copy, then does what the particular sender
// needs, then calls UpdateControls. Calls that arrive while code is filling the controls are
// dropped, since half-filled controls would overwrite Copy.
void TOptionsEditorForm::ControlChange(TObject* sender) {
    if (!ready_)
        return;
    // Taken before the flags are rebuilt, so that a real switch of spellchecking as you type can
    // be told from an unchanged state further down.
    const std::uint32_t scBefore = Copy.SCFlags;
    // Every field the boxes stand for is rebuilt whole from the boxes, whatever the sender.
    std::uint32_t values[7] = {};
    // Keeps the bits no box stands for. With ViewFlags 0x0013 and the mask 0x0103, 0x0010 is kept;
    // if only CentDraftChkBx is checked, its 0x0002 is added and the result is 0x0012.
    for (int f : {fGeneral, fView, fEdit, fLoadSave})
        values[f] = Field(f) & ~kFieldMasks[f];
    // The spelling flags are not carried over like the four above: 0x20, which has no box, is set
    // each time, and the rest comes from the boxes alone.
    values[fSC] = 0x20;
    // Starts with all bits set and lets unchecked boxes clear theirs, so 0x80 stays set. With only
    // ViewTabsChkBx unchecked the result is 0xFE.
    values[fSymbols] = 0xFF;
    values[fFullScreen] = 0xFF;
    for (const BitBox& entry : bitBoxes_) {
        const bool checked = entry.box->Checked();
        if (entry.field == fSymbols) {
            if (!checked)
                values[fSymbols] &= ~entry.bit;
        } else if (entry.field == fFullScreen) {
            // These bits mean the opposite of their boxes, so a checked box clears its bit: with
            // FSToolbarChkBx alone checked, 0xFF becomes 0xFD.
            if (checked)
                values[fFullScreen] &= ~entry.bit;
        } else if (checked != entry.setWhenClear) {
            // Reached when the box and setWhenClear differ. SelInstancesChkBx has setWhenClear, so
            // checking it leaves 0x10000 at 0 and unchecking it sets the bit.
            values[entry.field] |= entry.bit;
        }
    }
    for (int f : {fGeneral, fView, fEdit, fLoadSave, fSC})
        Field(f) = values[f];
    Copy.SpecSymbTypesEx = static_cast<std::int32_t>(values[fSymbols]);
    Copy.FSGUI = static_cast<std::int32_t>(values[fFullScreen]);
    // With no row selected the index is negative and the stored value is left as it was.
    if (MeasSysCmbBx && MeasSysCmbBx->GetItemIndex() >= 0)
        Copy.Measurements = MeasSysCmbBx->GetItemIndex();
    if (UserNameEdt)
        Copy.UsrName = UserNameEdt->GetTextW();
    if (FieldShadingCmbBx && FieldShadingCmbBx->GetItemIndex() >= 0)
        Copy.FldShading = FieldShadingCmbBx->GetItemIndex();
    if (HLinkULineChkBx)
        Copy.HLinkULine = HLinkULineChkBx->Checked() ? 1 : 0;
    if (HLinkColCmbBx)
        Copy.HLinkColor = static_cast<std::int32_t>(HLinkColCmbBx->Value());

    // The number boxes are read only when they are the sender. SafeguardIntEdt is blank while
    // AutoSave is 0, and reading it on another control's event would take a number nobody entered.
    // Text that is not valid leaves the last valid number in Copy.
    if (sender && sender == HistEdt && HistEdt->IsValid())
        Copy.Histories = HistEdt->Value();
    if (sender && sender == SafeguardIntEdt && SafeguardIntEdt->IsValid())
        Copy.AutoSave = SafeguardIntEdt->Value();
    if (sender && sender == FavFntChkBx)
        FavouritesChanged = true;
    if (sender && sender == CaretOptBtn && caretRunner)
        caretRunner(Copy);
    // Comes after SCFlags was rebuilt, because the rule may set the spelling bit again and a later
    // rebuild would need the box to agree with it.
    if (sender && sender == SplChkAsYouTypeChkBx)
        VivirUdedRule((Copy.SCFlags & kSCAsYouType) != 0 && (scBefore & kSCAsYouType) == 0 ? true
                      : (Copy.SCFlags & kSCAsYouType) == 0 && (scBefore & kSCAsYouType) != 0 ? false
                                                                                              : SplChkAsYouTypeChkBx->Checked());
    // A colour change does not wait for OK: it goes into Scheme, the swatches in the list are
    // redrawn and the whole program shows the scheme at once.
    if (sender && sender == ColCmbBx) {
        const int item = SelectedColorItem();
        if (item >= 0) {
            Scheme.colors[static_cast<std::size_t>(item)] = static_cast<std::int32_t>(ColCmbBx->Value());
            if (ColItemLstBx)
                ColItemLstBx->Invalidate();
            ApplySchemePreview();
        }
    }
    // Passing the sender keeps UpdateControls from rewriting the number box the user is typing in.
    UpdateControls(sender);
}

// Keeps the two options consistent. Switching spellchecking as you type off while the feature is
// on asks first, and any answer but 6 sets the bit and the box again. Switching it on offers the
// feature back only if it had been marked as off.
void TOptionsEditorForm::VivirUdedRule(bool checked) {
    // Blocks ControlChange while SetChecked puts the box back; otherwise that change would enter
    // the handler a second time from within itself.
    ready_ = false;
    if (!checked && (Copy.EditFlags & kEditVivirUdedOn)) {
        const int answer = ShowOptionalMessage(
            "Spellcheck-As-You-Type is required by the Quillora Vivir Uded feature (Tools | Vivir Uded). Disabling "
            "Spellcheck-As-You-Type will also disable Vivir Uded.\r\rDo you still want to disable "
            "Spellcheck-As-You-Type?",
            3, 40);
        if (answer == 6) {
            // The two bits are exchanged in one assignment, so they are not both set afterwards.
            Copy.EditFlags = (Copy.EditFlags & ~kEditVivirUdedOn) | kEditVivirUdedOff;
        } else {
            Copy.SCFlags |= kSCAsYouType;
            SplChkAsYouTypeChkBx->SetChecked(true);
        }
    } else if (checked && !(Copy.EditFlags & kEditVivirUdedOn) && (Copy.EditFlags & kEditVivirUdedOff)) {
        const int answer = ShowOptionalMessage(
            "Spellcheck-As-You-Type is now enabled. Would you like to also enable the Quillora Vivir Uded feature "
            "(Tools | Vivir Uded)?",
            3, 41);
        if (answer == 6)
            Copy.EditFlags = (Copy.EditFlags & ~kEditVivirUdedOff) | kEditVivirUdedOn;
    }
    ready_ = true;
}

// Brings the controls in line with Copy, Scheme and NewUserFolder. It leaves ready_ true whatever
// it was before, so code that needs the handlers blocked must not rely on that after calling it.
void TOptionsEditorForm::UpdateControls(TObject* sender) {
    ready_ = false;
    for (const BitBox& entry : bitBoxes_) {
        // Each case is the inverse of its branch in ControlChange and has to stay so, or one click
        // would alter options the user never touched. For FastNavChkBx a clear 0x100000 bit gives
        // false != true, so the box is checked.
        bool checked;
        if (entry.field == fSymbols)
            checked = (static_cast<std::uint32_t>(Copy.SpecSymbTypesEx) & entry.bit) != 0;
        else if (entry.field == fFullScreen)
            checked = (static_cast<std::uint32_t>(Copy.FSGUI) & entry.bit) == 0;
        else
            checked = ((Field(entry.field) & entry.bit) != 0) != entry.setWhenClear;
        entry.box->SetChecked(checked);
    }
    // Checked only when all seven symbol bits are set: 0xFF masked gives 0x7F and checks it, while
    // 0xFE gives 0x7E and does not. Bit 0x80 has no say.
    if (ViewAllSymbChkBx)
        ViewAllSymbChkBx->SetChecked((static_cast<std::uint32_t>(Copy.SpecSymbTypesEx) & kSysSymbolsAll) == kSysSymbolsAll);
    // The box being typed in is left alone, so an unfinished number is not replaced under the
    // user's hands.
    if (HistEdt && sender != HistEdt)
        HistEdt->SetValue(Copy.Histories);
    if (SafeguardChkBx)
        SafeguardChkBx->SetChecked(Copy.AutoSave != 0);
    // A value of 0 means automatic saving is off and is shown as an empty box rather than as a
    // zero.
    if (SafeguardIntEdt && sender != SafeguardIntEdt) {
        if (Copy.AutoSave != 0) {
            SafeguardIntEdt->SetText(SafeguardIntEdt->FormatValue(Copy.AutoSave));
            SafeguardIntEdt->SetValue(Copy.AutoSave);
        } else {
            SafeguardIntEdt->SetText("");
        }
    }
    // A stored number out of range still selects a row: 9 shows entry 4, and the next
    // ControlChange writes 4 into Copy.
    if (MeasSysCmbBx)
        MeasSysCmbBx->SetItemIndex(std::clamp(Copy.Measurements, 0, 4));
    // Set only when it differs. While the user types, Copy already holds the same text, and
    // setting it again would disturb the caret.
    if (UserNameEdt && UserNameEdt->GetTextW() != Copy.UsrName)
        UserNameEdt->SetTextW(Copy.UsrName);
    if (FieldShadingCmbBx)
        FieldShadingCmbBx->SetItemIndex(std::clamp(Copy.FldShading, 0, 2));
    if (HLinkULineChkBx)
        HLinkULineChkBx->SetChecked(Copy.HLinkULine != 0);
    if (HLinkColCmbBx && HLinkColCmbBx->Value() != static_cast<std::uint32_t>(Copy.HLinkColor))
        HLinkColCmbBx->SetValue(static_cast<std::uint32_t>(Copy.HLinkColor));
    if (UserFolderEdt) {
        // A portable copy has its user folder fixed within the program's folders, so it is shown
        // but cannot be changed.
        if (IsPortableCopy()) {
            UserFolderEdt->SetTextW(RemoveTrailingBackslash(GetProgramFolder(kUserFilesFolder)));
            if (BrowseBtn)
                BrowseBtn->SetEnabled(false);
        } else {
            UserFolderEdt->SetTextW(DefaultUserFolderPath(NewUserFolder));
            if (BrowseBtn)
                BrowseBtn->SetEnabled(true);
        }
    }
    // The box is only disabled; its own bit 0x100 stays in SCFlags, so the choice is back when
    // checking as you type is enabled again.
    if (UlineSpellMistChkBx)
        UlineSpellMistChkBx->SetEnabled((Copy.SCFlags & kSCAsYouType) != 0);
    UpdateColorControls();
    ready_ = true;
}

void TOptionsEditorForm::ViewAllSymbChkBxClick() {
    if (!ready_)
        return;
    // Both values contain 0x80, the bit without a box, just as ControlChange leaves it set; only
    // the seven symbol bits change.
    Copy.SpecSymbTypesEx = ViewAllSymbChkBx->Checked() ? 255 : 0x80;
    UpdateControls(nullptr);
}

void TOptionsEditorForm::AutoSavingCheckBoxClick() {
    if (!ready_)
        return;
    // Checking the box starts from 3. Unchecking stores 0, so an interval entered earlier is not
    // remembered.
    Copy.AutoSave = SafeguardChkBx->Checked() ? 3 : 0;
    UpdateControls(nullptr);
}

void TOptionsEditorForm::FavFntBtnClick() {
    // Every installed font is offered, even while the lists show the favourites only.
    TStringList installed;
    if (model::FontManager) {
        // The setting belongs to the font manager shared by the whole program, so it is put back
        // straight after the listing, before the editor opens.
        const bool favouritesOnly = model::FontManager->FavouritesOnly();
        model::FontManager->SetFavouritesOnly(false);
        model::FontManager->ListFonts(installed);
        model::FontManager->SetFavouritesOnly(favouritesOnly);
    }
    TStringList list;
    for (const std::string& font : FavFonts)
        list.Add(font);
    StringListEdit edit;
    edit.predefined = &installed;
    edit.caption = u"Favorite Fonts";
    edit.label = u"&Favorite Fonts:";
    edit.loadAndSave = false;
    edit.initialiser = [this](TStrLstEditForm& editor) { AttachFontHint(editor.PredefCmbBx); };
    const bool accepted = EditStringList(list, edit);
    // The hint refers to a combo box of the editor form, so it is given up on both outcomes,
    // before the result is looked at.
    FavFontHint.reset();
    if (!accepted)
        return;
    FavFonts.clear();
    for (int i = 0; i < list.Count(); ++i)
        FavFonts.push_back(list.Get(i));
    std::sort(FavFonts.begin(), FavFonts.end());
    // Set even if the accepted list equals the old one; after OK it only makes the main window
    // redraw.
    FavouritesChanged = true;
}

// Shows a preview of the font under the mouse in the list. Only a TAdvComboBox gets one. The paint
// function keeps a plain pointer to the box, so FavFontHint must not outlive it.
void TOptionsEditorForm::AttachFontHint(TComboBox* box) {
    auto* combo = dynamic_cast<TAdvComboBox*>(box);
    if (!combo)
        return;
    FavFontHint = std::make_unique<TComboBoxHint>(
        combo,
        [combo](TComboBoxHint* hint, HDC dc, int item) {
            // The item index may lie outside the list, in which case nothing is painted.
            if (item < 0 || item >= combo->Items.Count())
                return;
            commands::FontPreview preview;
            preview.face = combo->Items.GetWide(item);
            commands::PaintFontPreview(hint, dc, preview);
        },
        50, 230);
}

// This dialog and the one for optional messages change lists in the live options, not in Copy;
// ShowOptionsDialog restores them if the options are not accepted.
void TOptionsEditorForm::FntSizesBtnClick() { ShowFontSizesDialog(); }

void TOptionsEditorForm::OptMsgBtnClick() { ShowOptionalMessagesDialog(Options().OptMsgs); }

void TOptionsEditorForm::FmtNTmplBtnClick() {
    // The dialog works on a separate pair of values, so Copy changes only when it is accepted.
    TDefDocTemplates templates{Copy.DefDocFmt, Copy.Templates};
    if (ShowDocFormatsDialog(templates)) {
        Copy.DefDocFmt = templates.DefDocFmt;
        Copy.Templates = templates.Templates;
    }
}

void TOptionsEditorForm::AdrBkBtnClick() { layout::ShowAddressBookManager(); }

void TOptionsEditorForm::BackupFilesBtnClick() { ShowBackupFilesDialog(Copy); }

void TOptionsEditorForm::TxtSettingsBtnClick() { ShowPlainTextDialog(Copy.TxtEncoding, Copy.TxtLineEnd); }

// Asks until an acceptable folder is chosen or the user gives up, which leaves NewUserFolder as it
// was. The choice only changes the text shown here; ShowOptionsDialog acts on it after the dialog
// was accepted.
void TOptionsEditorForm::BrowseClick() {
    std::u16string folder = DefaultUserFolderPath(NewUserFolder) + u"/";
    for (;;) {
        if (!OptEdFrmServices().browseFolder(folder))
            return;
        if (!IsRootFolder(folder))
            break;
        ShowInfoMessage("This file location is not allowed.");
    }
    // Choosing the default folder is stored as an empty value, the same as having chosen none, so
    // the folder text is not pinned to it.
    if (SameFolder(folder, DefaultUserFolderPath(std::u16string())))
        NewUserFolder.clear();
    else
        NewUserFolder = RemoveTrailingBackslash(folder);
    UpdateControls(nullptr);
}

void TOptionsEditorForm::SCSysBtnClick() { ShowSpellcheckersDialog(); }

// The interval is checked only while automatic saving is on, because its box is blank otherwise
// and would hold the user back for a value not in use.
bool TOptionsEditorForm::ValidateNumbers() {
    if (HistEdt && !HistEdt->Validate())
        return false;
    if (SafeguardChkBx && SafeguardChkBx->Checked() && SafeguardIntEdt && !SafeguardIntEdt->Validate())
        return false;
    return true;
}

// OK is refused while a number is invalid; Copy would then still hold the last valid number
// instead of the one on screen.
bool TOptionsEditorForm::OkAccepted() { return ValidateNumbers(); }

void TOptionsEditorForm::SaveBtnClick() {
    if (!ValidateNumbers())
        return;
    TSaveDialog dialog(this);
    dialog.Title = "Save Settings to File...";
    dialog.DefaultExt = "ini";
    dialog.Filter = "INI files (*.ini)|*.ini";
    dialog.FileName = u"Quillora.ini";
    dialog.Options |= OpenOptionBit(ofOverwritePrompt);
    if (!dialog.Execute())
        return;
    const std::u16string target = dialog.FileName;
    // Written beside the target first: a failed write leaves the old file whole.
    const std::u16string temp = target + u".new";
    // The favourites and the edited colours are kept outside Copy and have to be joined with it
    // here. What is saved is the dialog's present state, accepted or not.
    TOptions copy = Copy;
    copy.FavFonts = FavFonts;
    copy.Colors2 = model::ColorSchemeToHex(Scheme);
    std::error_code error;
    if (!GetOptionsHolder().SaveToIni(copy, temp)) {
        // The outcome of the clean-up is ignored; the user is told about the failed save either
        // way.
        std::filesystem::remove(WideToUtf8(temp), error);
        ShowErrorMessageFmt("The settings could not be saved to \"%s\".", target);
        return;
    }
    std::filesystem::rename(WideToUtf8(temp), WideToUtf8(target), error);
    if (error) {
        std::filesystem::remove(WideToUtf8(temp), error);
        ShowErrorMessageFmt("The settings could not be saved to \"%s\".", target);
    }
}

// Copies the chosen file over the program's settings file and arranges a restart, so the new
// settings are read by a fresh start instead of being merged into the running program.
void TOptionsEditorForm::LoadBtnClick() {
    TOpenDialog dialog(this);
    dialog.Title = "Load Settings from File...";
    dialog.DefaultExt = "ini";
    dialog.Filter = "INI files (*.ini)|*.ini";
    dialog.Options |= OpenOptionBit(ofFileMustExist) | OpenOptionBit(ofPathMustExist);
    if (!dialog.Execute())
        return;
    const std::u16string chosen = dialog.FileName;
    std::string question = "Do you want to load the settings from \"%s\", and restart Quillora?";
    question.replace(question.find("%s"), 2, WideToUtf8(chosen));
    if (ShowMessageBox(question, 3, 1 | 2) != 6)
        return;
    // A copy that fails is reported and the program goes on with its settings.
    if (!ReplaceFile(chosen, OptEdFrmServices().settingsFile())) {
        ShowErrorMessageFmt("The settings could not be copied from \"%s\".", chosen);
        return;
    }
    SetProgramToRunAtExit(OptEdFrmServices().programFile(), {});
    if (MainForm)
        MainForm->RestartAfterLoadingSettings = true;
    // ShowOptionsDialog reads this after the modal run and then runs the exit command.
    RestartPending = true;
    // Closing as a cancel keeps ShowOptionsDialog out of its OK branch, which would apply the
    // dialog's own options over the settings just copied.
    ModalResult = mrCancel;
}

// Turns the selected row into the element number that indexes Scheme.colors. It gives -1 when
// there is no list or no valid row, so callers test the result before using it as an index.
int TOptionsEditorForm::SelectedColorItem() const {
    if (!ColItemLstBx)
        return -1;
    const int row = ColItemLstBx->GetItemIndex();
    return row >= 0 && row < model::kSchemeColorCount ? kColorItemOrder[row] : -1;
}

// An index out of range leaves the active page as it is.
void TOptionsEditorForm::ShowPage(int index) {
    if (Pages && index >= 0 && index < Pages->PageCount())
        Pages->SetActivePage(Pages->Pages()[static_cast<std::size_t>(index)]);
}

int TOptionsEditorForm::ActivePageIndex() const {
    return Pages && Pages->ActivePage() ? Pages->ActivePage()->GetPageIndex() : 0;
}

// --- the Colors page -------------------------------------------------------------------------

int TOptionsEditorForm::FindColorScheme(const std::u16string& name, bool builtInOnly) const {
    // Searches from the end, so among equal names the last one is found. Names must match exactly,
    // including case. The smaller of the two limits keeps the loop inside a list shorter than the
    // built-in count.
    const int last = builtInOnly ? kBuiltInSchemeCount - 1 : static_cast<int>(SchemeList.size()) - 1;
    for (int i = std::min(last, static_cast<int>(SchemeList.size()) - 1); i >= 0; --i)
        if (SchemeList[static_cast<std::size_t>(i)].name == name)
            return i;
    return -1;
}

void TOptionsEditorForm::UpdateColorControls() {
    if (ColSchemeCmbBx) {
        // A selection whose colours still match is kept, so of two schemes with equal colours the
        // one the user picked stays selected. Otherwise the first match is taken, and colours that
        // match no scheme leave nothing selected.
        const int selected = ColSchemeCmbBx->GetItemIndex();
        if (selected < 0 || selected >= static_cast<int>(SchemeList.size()) ||
            !SchemeColorsEqual(SchemeList[static_cast<std::size_t>(selected)], Scheme)) {
            int found = -1;
            for (std::size_t i = 0; i < SchemeList.size() && found < 0; ++i)
                if (SchemeColorsEqual(SchemeList[i], Scheme))
                    found = static_cast<int>(i);
            ColSchemeCmbBx->SetItemIndex(found);
        }
        if (DelColSchemeBtn)
            DelColSchemeBtn->SetEnabled(ColSchemeCmbBx->GetItemIndex() >= 0);
    }
    const int item = SelectedColorItem();
    if (ColCmbBx && item >= 0) {
        model::TColorScheme defaults;
        // The system colour entry shows what the element looks like without a colour of its own:
        // its default, but for the page margin the page background of the scheme being edited.
        const COLORREF swatch = item == model::cePageMargin ? Scheme.GetColor(model::cePageBackground)
                                                            : defaults.GetColor(item);
        const std::uint32_t value = static_cast<std::uint32_t>(Scheme.colors[static_cast<std::size_t>(item)]);
        if (ColCmbBx->Palette->SpecialColor[0] != swatch) {
            ColCmbBx->Palette->SpecialColor[0] = swatch;
            ColCmbBx->Invalidate();
        }
        if (ColCmbBx->Value() != value)
            ColCmbBx->SetValue(value);
    }
}

void TOptionsEditorForm::DrawColorItem(int index, const RECT& rect) {
    if (!ColItemLstBx || index < 0 || index >= model::kSchemeColorCount)
        return;
    TCanvas& canvas = ColItemLstBx->Canvas;
    canvas.FillRect(rect);
    // The swatch is a square inset by one pixel: in a row 16 high its side is 14, and the text
    // starts 16 + 7 = 23 pixels from the left edge.
    const int side = (rect.bottom - rect.top) - 2;
    const RECT square{rect.left + 1, rect.top + 1, rect.left + 1 + side, rect.top + 1 + side};
    // The canvas belongs to the list box and serves the other rows as well, so the brush colour is
    // put back after the swatch was drawn.
    const COLORREF keep = canvas.Brush()->Color();
    canvas.Brush()->SetColor(Scheme.GetColor(kColorItemOrder[index]));
    canvas.FillRect(square);
    canvas.Brush()->SetColor(0);
    canvas.FrameRect(square);
    canvas.Brush()->SetColor(keep);
    canvas.Brush()->SetStyle(bsClear);
    canvas.TextOutW(rect.left + (rect.bottom - rect.top) + 7, (rect.top + rect.bottom - canvas.TextHeight()) / 2,
                    ColItemLstBx->Items.GetWide(index));
}

void TOptionsEditorForm::ColSchemeCmbBxChange() {
    if (!ready_ || !ColSchemeCmbBx)
        return;
    const int selected = ColSchemeCmbBx->GetItemIndex();
    // Without a valid row there is no scheme to take, and the colours being edited stay.
    if (selected < 0 || selected >= static_cast<int>(SchemeList.size()))
        return;
    Scheme.Assign(SchemeList[static_cast<std::size_t>(selected)]);
    if (ColItemLstBx)
        ColItemLstBx->Invalidate();
    UpdateControls(ColSchemeCmbBx);
    ApplySchemePreview();
}

// Writes into the live options and repaints the program before the user has accepted anything.
// PreviewApplied records this, so that ShowOptionsDialog knows whether the old colours have to be
// brought back.
void TOptionsEditorForm::ApplySchemePreview() {
    Options().Colors2 = model::ColorSchemeToHex(Scheme);
    model::ColorManager().ApplyScheme(Scheme);
    if (MainForm)
        MainForm->InvalidateUI();
    panels::SchemeColorsChanged();
    PreviewApplied = true;
}

void TOptionsEditorForm::SaveColSchemeBtnClick() {
    std::u16string name = ColSchemeCmbBx ? ColSchemeCmbBx->GetTextW() : std::u16string();
    // An empty or built-in name cannot be saved under, so the first free numbered name is
    // proposed: with "Color Scheme 1" and "Color Scheme 2" taken, it is "Color Scheme 3".
    if (name.empty() || FindColorScheme(name, true) >= 0) {
        for (int n = 1;; ++n) {
            name = u"Color Scheme " + Utf8ToWide(std::to_string(n));
            if (FindColorScheme(name, false) < 0)
                break;
        }
    }
    auto check = [this](const std::u16string& text) {
        if (text.empty()) {
            ShowInfoMessage("This value cannot be blank.");
            return false;
        }
        if (FindColorScheme(text, true) >= 0) {
            ShowInfoMessageFmt("\"%s\" is the name of a built-in color scheme of Quillora.\rYou cannot modify built-in "
                               "color schemes.",
                               text);
            return false;
        }
        return true;
    };
    if (!ShowStringEditDialog(name, "Save Color Scheme As", check))
        return;
    // The check above refused built-in names, so a match here is one of the user's schemes, whose
    // colours are replaced without a further question.
    const int existing = FindColorScheme(name, false);
    if (existing < 0) {
        model::TColorScheme scheme;
        scheme.Assign(Scheme);
        scheme.name = name;
        SchemeList.push_back(scheme);
        // Selecting the new entry from code must not run ColSchemeCmbBxChange, hence the handlers
        // are blocked around both steps.
        ready_ = false;
        if (ColSchemeCmbBx) {
            ColSchemeCmbBx->Items.AddWide(name);
            ColSchemeCmbBx->SetItemIndex(static_cast<int>(SchemeList.size()) - 1);
        }
        ready_ = true;
    } else {
        SchemeList[static_cast<std::size_t>(existing)].colors = Scheme.colors;
    }
    UpdateControls(nullptr);
}

void TOptionsEditorForm::DelColSchemeBtnClick() {
    const int selected = ColSchemeCmbBx ? ColSchemeCmbBx->GetItemIndex() : -1;
    // A missing combo box and an empty selection both give -1 and end here too, so below this
    // point the combo box exists and the index is that of a user scheme.
    if (selected < kBuiltInSchemeCount) {
        ShowInfoMessage("The built-in color schemes of Quillora cannot be deleted.");
        return;
    }
    ready_ = false;
    ColSchemeCmbBx->Items.Delete(selected);
    // Only the entry goes; the colours in Scheme stay in use. UpdateControls then selects another
    // scheme with the same colours, if there is one.
    ColSchemeCmbBx->SetItemIndex(-1);
    ready_ = true;
    SchemeList.erase(SchemeList.begin() + selected);
    UpdateControls(nullptr);
}

// --- the run ---------------------------------------------------------------------------------

void ShowOptionsDialog(int page) {
    const OptionsDialogServices& services = OptEdFrmServices();
    const std::u16string storedFolder = UserFilesFolder();
    NewUserFolder = storedFolder;
    // Font sizes, optional messages and colours can change in the live options while the dialog is
    // open, so their old values are kept for a cancel. The full-screen flags are kept only to see
    // whether they changed.
    const std::vector<std::int32_t> savedSizes = Options().FontSizes;
    const std::vector<std::uint8_t> savedAnswers = Options().OptMsgs;
    const std::int32_t savedFullScreen = Options().FSGUI;
    const std::string savedColors = Options().Colors2;

    // The registrations have to precede CreateForm, which needs the classes to build the form and
    // its controls.
    RegisterFormatDialogControls();
    RegisterStrEditForm();
    RegisterClass(TOptionsEditorFormClass);
    std::unique_ptr<TOptionsEditorForm> form(CreateForm<TOptionsEditorForm>(nullptr));
    if (!form->Pages)
        return;
    form->SetHelpTopic(kOptEdFrmHelpContext);
    form->Start();
    form->ShowPage(page < 0 ? LastOptionsPage : page);
    // Returns to the row used last time if the list still has it. Start had filled the colour box
    // for row 0, so the controls are updated again.
    if (form->ColItemLstBx && form->ColItemLstBx->GetItemIndex() != LastColorItem &&
        LastColorItem < form->ColItemLstBx->Items.Count()) {
        form->ColItemLstBx->SetItemIndex(LastColorItem);
        form->UpdateControls(nullptr);
    }
    if (MainForm)
        MainForm->ShowingSettingsDialog = true;
    const int result = form->RunModal();
    if (MainForm)
        MainForm->ShowingSettingsDialog = false;
    TOptions& live = Options();
    if (result == mrOk) {
        // Taken from the live options and put back after the assignment. The working copy dates
        // from the opening of the dialog and would undo whatever changed here during the run.
        const std::vector<std::uint8_t> overused = live.OWCustomData;
        const bool overusedRead = live.OWCustomDataRead;
        TOptions applied = form->Copy;
        applied.FavFonts = form->FavFonts;
        applied.Colors2 = model::ColorSchemeToHex(form->Scheme);
        // Rebuilt from the entries behind the built-in ones, so schemes added, changed or deleted
        // in the dialog are all covered.
        applied.UserSchemes.clear();
        for (std::size_t i = kBuiltInSchemeCount; i < form->SchemeList.size(); ++i)
            applied.UserSchemes.push_back({form->SchemeList[i].name, model::ColorSchemeToHex(form->SchemeList[i])});
        // The lists the sub-dialogs changed in place are live already.
        applied.FontSizes = live.FontSizes;
        applied.OptMsgs = live.OptMsgs;
        live = std::move(applied);
        live.OWCustomData = overused;
        live.OWCustomDataRead = overusedRead;
        // The rulers, scroll bars and status bar are kept per view: print preview's or the others'.
        {
            // Without an active document the record for the ordinary views is used.
            model::TDoc* active = DocDispatcherExists() ? docwindow::ActiveDocument() : nullptr;
            TOptionsHolder& holder = GetOptionsHolder();
            auto& record = holder.ViewControlsFor(active && active->printPreview);
            std::copy(live.ViewControls.begin(), live.ViewControls.end(), record.begin());
        }
        if (form->PreviewApplied)
            model::ColorManager().ApplyScheme(form->Scheme);
        GetOptionsHolder().ApplyChanges(live);
        // The spellcheckers take the new spelling options and dictionaries; the open documents
        // are checked again.
        if (proofing::SpellcheckManagerExists())
            proofing::SpellcheckManager().ReloadAll();
        // Bit 0x10000 is set while SelInstancesChkBx is unchecked, so the highlights still shown
        // in open documents are removed now.
        if ((live.EditFlags & 0x10000u) && DocDispatcherExists()) {
            const std::vector<model::TDoc*> documents = DocDispatcher().Documents();
            for (auto it = documents.rbegin(); it != documents.rend(); ++it)
                (*it)->ClearOccurrenceHighlight();
        }
        if (live.EditFlags & 0x100000u)
            DropFastNavigationCache();
        if ((form->FavouritesChanged || live.FontSizes != savedSizes) && MainForm)
            MainForm->InvalidateUI();
        // The command is run twice so that full screen is left and entered again with the new
        // flags, ending in the state it started from. Outside full screen there is nothing to
        // rebuild.
        if (services.fullScreen() && live.FSGUI != savedFullScreen) {
            services.runCommand(kOptEdFrmFullScreenCommand);
            services.runCommand(kOptEdFrmFullScreenCommand);
        }
        GetOptionsHolder().Host().AcceptDroppedFiles((live.EditFlags & 0x1u) != 0);
    } else {
        // Undoes what was changed in place. With the old folder back in NewUserFolder, the folder
        // comparison below also ends the function without a restart question.
        NewUserFolder = storedFolder;
        live.FontSizes = savedSizes;
        live.OptMsgs = savedAnswers;
        if (form->PreviewApplied) {
            live.Colors2 = savedColors;
            model::TColorScheme scheme;
            scheme.SetFromHex(savedColors);
            model::ColorManager().ApplyScheme(scheme);
            if (MainForm)
                MainForm->InvalidateUI();
            panels::SchemeColorsChanged();
        }
        // Has to come before DropSpellcheckBackup, which runs on both outcomes.
        RestoreSpellcheckFiles();
    }
    DropSpellcheckBackup();
    LastOptionsPage = form->ActivePageIndex();
    if (form->ColItemLstBx && form->ColItemLstBx->GetItemIndex() >= 0)
        LastColorItem = form->ColItemLstBx->GetItemIndex();
    // Read before the form is destroyed on the next line.
    const bool restart = form->RestartPending;
    form.reset();

    // A loaded settings file needs no folder question: the dialog ended as a cancel, so the folder
    // is the stored one again.
    if (restart) {
        services.runCommand(kExitCommand);
        return;
    }
    if (SameFolder(NewUserFolder, storedFolder))
        return;
    // Declining here, or a window refusing to close, leaves the new folder unsaved, while the
    // other options accepted above stay applied. The windows are asked only after the user agreed
    // to the restart.
    if (ShowMessageBox("Quillora needs to be restarted to apply the new settings.", 2, 4 | 8) != 1 ||
        !services.closeQuery())
        return;
    // Counts again after each message, so the user can close the others and confirm. A count of 1
    // is this program itself; any other answer gives up the move.
    while (services.countInstances() > 1)
        if (ShowMessageBox("Please close other running instances of Quillora.", 2, 4 | 8) != 1)
            return;
    // The folder is only recorded as a request, and saved before the program begins to close so
    // that the next start can find it.
    SysData().SetValue(kSysDataRequestedUserFiles, WideToUtf8(NewUserFolder));
    SysData().Save();
    SetProgramToRunAtExit(services.programFile(), {});
    // Every window was asked above: the close that follows asks nothing again.
    commands::CommandManager().flags |= commands::CommandFlag::Restarting;
    services.closeMainWindow();
}

}  // namespace dialogs
