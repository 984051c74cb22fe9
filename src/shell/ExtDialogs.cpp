// The extended open and save dialogs.
#include "shell/ExtDialogs.h"

#include <algorithm>
#include <memory>

#include "framework/base/Utils.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/FileUtils.h"
#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/CommDlg.h"
#include "platform/GdiText.h"
#include "shell/documents/DocFileKinds.h"
#include "shell/folders/FileHelpers.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/folders/EdtFldrHistoryLst.h"
#include "shell/folders/FileList.h"
#include "shell/folders/FilePreview.h"
#include "shell/mainwindow/MainForm.h"

const TClass TExOpenDialogClass{"TExOpenDialog", &TOpenDialogClass, nullptr};
// The parent given here is the open dialog's class, so the save dialog also counts as one.
const TClass TExSaveDialogClass{"TExSaveDialog", &TExOpenDialogClass, nullptr};

namespace {

// The panels' sizes in pixels: the preview's width at the right, the history's height below.
constexpr int kPreviewWidth = 190, kPreviewWidthHires = 300, kHistoryHeight = 40;

// The width a check box needs to show its caption on one line in its own font: the mark, the
// gap after it and the text (the ampersand of a mnemonic takes no room).
int OneLineCheckBoxWidth(TCheckBox& box) {
    std::u16string text = box.GetTextW();
    std::erase(text, u'&');
    HDC dc = GetDC(nullptr);
    // The window's own font is asked for first. A null answer means none was set, and the
    // control's Font is used instead.
    auto* font = reinterpret_cast<HFONT>(SendMessageW(box.Handle(), WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : box.Font.GetHandle());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    // The DC is shared, so its former font goes back before it is released.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return static_cast<int>(size.cx) + GetSystemMetrics(SM_CXMENUCHECK) + ScaleForUi(8);
}

// The rectangle of one of the frame's controls, in client coordinates of the other window. A
// missing control gives all zeros, which the layout code takes up in its minimum and maximum
// tests.
RECT ChildRect(HWND frame, HWND into, int id) {
    RECT r{};
    HWND control = GetDlgItem(frame, id);
    if (!control)
        return r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, into, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Keeps the closing slash: "a/b/c.txt" gives "a/b/". A path without a forward slash gives an empty
// string, and Execute then adds nothing to the history.
std::u16string FolderOfPath(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u'/');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// Lets "a/b" and "a/b/" compare as the same folder. An empty folder stays empty and does not turn
// into the root.
std::u16string ExtDialogsWithSlash(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\')
        folder.push_back(u'/');
    return folder;
}

}  // namespace

// Must run before a dialog opens with one of these templates, which is why Execute calls it each
// time.
void RegisterExtDialogTemplates() {
    platform::SetExtensionPanelSize(kOpenDocTemplate, kPreviewWidth, kHistoryHeight);
    platform::SetExtensionPanelSize(kOpenDocHiresTemplate, kPreviewWidthHires, kHistoryHeight);
    platform::SetExtensionPanelSize(kOpenDocNoPreviewTemplate, 0, kHistoryHeight);
}

TExOpenDialog::TExOpenDialog(TComponent* owner) : TOpenDialog(owner) {}

TExOpenDialog::~TExOpenDialog() { ReleaseParts(); }

// A list set by the caller wins. Without one, picture dialogs and document dialogs each have their
// own recent folders in the options holder.
TFileList& TExOpenDialog::HistoryList() {
    if (History)
        return *History;
    return GetOptionsHolder().Recent(PictureDialog ? kPicPaths : kDocPaths);
}

// ReadOnlyWanted works both ways: before the call it asks for the read-only box, afterwards it
// holds the answer. It becomes true only for a confirmed open dialog that asked for the box and
// had it ticked.
bool TExOpenDialog::Execute() {
    RegisterExtDialogTemplates();
    // Without a preview the screen's width does not matter. With one, screens from 1024 pixels
    // wide get the template with the wider panel.
    Template = !ShowPreview ? kOpenDocNoPreviewTemplate
               : GetSystemMetrics(SM_CXSCREEN) >= 1024 ? kOpenDocHiresTemplate
                                                       : kOpenDocTemplate;
    const bool wanted = ReadOnlyWanted;
    bool readOnly = false;
    // One dialog object can be run several times, so nothing of the last run's folder move may
    // remain.
    folderTyped_ = false;
    skipNextPreview_ = false;
    savedFileName_.clear();
    bool chosen = false;
    // The read-only box's state is read when the dialog is confirmed, before its window goes.
    try {
        chosen = RunFileDialog(IsSaveDialog());
    } catch (...) {
        // The panels have no owner, so they are released on this way out too before the exception
        // goes on.
        ReleaseParts();
        throw;
    }
    readOnly = lastReadOnly_;
    ReleaseParts();
    ReadOnlyWanted = !IsSaveDialog() && wanted && chosen && readOnly;
    if (chosen) {
        if (IsSaveDialog())
            FollowTypedExtension();
        // With several files chosen the folder is taken from the first. FileName serves when the
        // list is empty.
        const std::u16string first = Files().Count() > 0 ? Files().GetWide(0) : FileName;
        const std::u16string folder = FolderOfPath(first);
        TFileList& history = HistoryList();
        // The leading :: is needed because the dialog has a member called Options, which would
        // hide the program's options here.
        if (!folder.empty() && !history.Locked)
            history.AddToFront(folder, ::Options().Histories);
    }
    return chosen;
}

// Makes the parts once for each dialog window; the check on HistoryPanel turns later calls into
// nothing. The label, combo and box belong to HistoryPanel, while HistoryPanel and Preview have no
// owner and are deleted by ReleaseParts.
void TExOpenDialog::CreateParts() {
    if (HistoryPanel || !Handle)
        return;
    HistoryPanel = new TPanel(nullptr);
    HistoryPanel->SetName("HistoryPanel");
    HistoryPanel->SetBevelOuter(bvNone);
    HistoryPanel->SetHostWindow(Handle);
    HistoryLabel = new TLabel(HistoryPanel);
    HistoryLabel->SetName("HistoryLabel");
    HistoryLabel->SetParent(HistoryPanel);
    HistoryLabel->SetTextW(u"&Folders:");
    HistoryCombo = new TComboBox(HistoryPanel);
    HistoryCombo->SetName("HistoryCombo");
    HistoryCombo->SetParent(HistoryPanel);
    HistoryCombo->SetStyle(csDropDownList);
    HistoryCombo->OnChange = [this](TObject*) { HistoryChosen(HistoryCombo->GetItemIndex()); };
    // Sends the label's mnemonic to the combo, since a label cannot take the focus itself.
    HistoryLabel->SetFocusControl(HistoryCombo);
    ReadOnlyBox = new TCheckBox(HistoryPanel);
    ReadOnlyBox->SetName("ReadOnlyBox");
    ReadOnlyBox->SetParent(HistoryPanel);
    ReadOnlyBox->SetTextW(u"Open as read-only");
    ReadOnlyBox->SetChecked(false);
    // The box is made even when it stays hidden, so the layout and message code can count on it
    // whenever the panel exists.
    ReadOnlyBox->SetVisible(ReadOnlyWanted && !IsSaveDialog());
    if (ShowPreview) {
        Preview = new TFilePreviewPanel(nullptr);
        Preview->SetName("Preview");
        Preview->PictureMode = PictureDialog;
        // The preview gets the address of the option, not a copy, so that entry must outlive the
        // panel. Any slot other than 1 uses entry 0.
        Preview->ModeSetting = &::Options().DlgPreviews[PreviewModeSlot == 1 ? 1 : 0];
        Preview->FormatHint = FormatHint();
        Preview->SetHostWindow(Handle);
    }
}

// Runs when the window is destroyed, again after the dialog returns and once more from the
// destructor. Each pointer is cleared, so a later call finds nothing to delete and CreateParts can
// start afresh.
void TExOpenDialog::ReleaseParts() {
    delete Preview;
    Preview = nullptr;
    delete HistoryPanel;  // with its label, combo and box
    HistoryPanel = nullptr;
    HistoryLabel = nullptr;
    HistoryCombo = nullptr;
    ReadOnlyBox = nullptr;
}

// Notes the state of the read-only box at each point where the dialog may be closing: the OK
// command, the file-accepted notice and the window's destruction. Execute reads only the noted
// value, because the box is gone by then.
void TExOpenDialog::WindowProc(TMessage& message) {
    if (message.Msg == WM_COMMAND && LOWORD(message.WParam) == IDOK && ReadOnlyBox)
        lastReadOnly_ = ReadOnlyBox->Checked();
    if (message.Msg == WM_NOTIFY && message.LParam &&
        reinterpret_cast<const NMHDR*>(message.LParam)->code == CDN_FILEOK && ReadOnlyBox)
        lastReadOnly_ = ReadOnlyBox->Checked();
    if (message.Msg == WM_DESTROY) {
        // The state has to be read before ReleaseParts, which deletes the box.
        if (ReadOnlyBox)
            lastReadOnly_ = ReadOnlyBox->Checked();
        ReleaseParts();
    }
    TOpenDialog::WindowProc(message);
}

// Places the history row under the standard controls and the preview to their right. The first
// call for a window also makes the parts and fills the combo; later calls only move and size them.
void TExOpenDialog::LayoutChanged() {
    if (!Handle)
        return;
    // ReleaseParts clears HistoryPanel, so a dialog opened again counts as a first layout too.
    const bool first = !HistoryPanel;
    if (first) {
        lastReadOnly_ = false;
        CreateParts();
        LayoutDone = 1;
    }
    // Handle is a child window inside the common dialog, so the standard buttons and boxes are
    // looked up in its parent.
    HWND frame = GetParent(Handle);
    RECT client{};
    GetClientRect(Handle, &client);
    const RECT part = GetStaticRect();
    if (part.right <= part.left)
        return;
    const RECT ok = ChildRect(frame, Handle, IDOK);
    const RECT nameBox = ChildRect(frame, Handle, kFileDlgNameBox);
    const RECT nameLabel = ChildRect(frame, Handle, kFileDlgNameLabel);
    // The panel starts right below the standard controls (the template's part may reach
    // further down than they do), and takes the room left under them.
    const RECT cancel = ChildRect(frame, Handle, IDCANCEL);
    const RECT typeBox = ChildRect(frame, Handle, kFileDlgTypeBox);
    // The lowest of the four controls decides: bottoms of 280, 310, 312 and 284 give 312. If none
    // was found the result is 0, and the bottom of the standard part is used.
    LONG top = std::max({ok.bottom, cancel.bottom, typeBox.bottom, nameBox.bottom});
    if (top <= 0 || top > part.bottom)
        top = part.bottom;
    // The parts' own measures grow with the interface, as the dialog's part beside them does.
    HistoryPanel->SetBounds(0, top, std::max<LONG>(ok.right, ScaleForUi(100)),
                            std::max<LONG>(client.bottom - top, ScaleForUi(24)));
    const int comboTop = ScaleForUi(6);
    // The combo takes the left edge and width of the name box above it, and the label lines up
    // with that box's label.
    HistoryCombo->SetBounds(nameBox.left, comboTop, std::max<LONG>(nameBox.right - nameBox.left, ScaleForUi(60)),
                            ScaleForUi(22));
    // The 4 stands for the entries after the folders: the separator, the two removing entries and
    // the editing entry. Ten folders give 14 rows, three give the minimum of 8.
    HistoryCombo->DropDownCount = std::max(8, HistoryList().Count() + 4);
    HistoryLabel->SetBounds(nameLabel.left, comboTop + ScaleForUi(3),
                            std::max<LONG>(nameBox.left - nameLabel.left - ScaleForUi(4), ScaleForUi(40)), ScaleForUi(16));
    // The box takes the width its caption needs on one line (wider than the OK button above
    // it at most resolutions), kept inside the dialog and clear of the history combo.
    const int plainWidth = std::max<int>(ok.right - ok.left, ScaleForUi(60));
    const int boxWidth = ReadOnlyBox->Visible ? std::max(plainWidth, OneLineCheckBoxWidth(*ReadOnlyBox)) : plainWidth;
    // Starts under the OK button and moves left only if it would stick out. At scale 1, with the
    // client 500 wide, a box of 120 at 420 would end at 540, so it goes to 380, or further right
    // if the name box ends beyond 376.
    LONG boxLeft = ok.left;
    if (boxLeft + boxWidth > client.right)
        boxLeft = std::max<LONG>(nameBox.right + ScaleForUi(4), client.right - boxWidth);
    ReadOnlyBox->SetBounds(boxLeft, comboTop - ScaleForUi(1), boxWidth, ScaleForUi(30));
    const LONG panelWidth = std::min<LONG>(boxLeft + boxWidth, client.right);
    // The panel was first made only as wide as the OK button's right edge. It has to grow with the
    // box, which is its child and would be cut off at its edge.
    if (panelWidth > HistoryPanel->Width())
        HistoryPanel->SetBounds(0, top, panelWidth, HistoryPanel->Height());
    if (Preview) {
        const int inset = ScaleForUi(4);
        // Above the history row where that reaches under the preview (its read-only box is
        // wider than the buttons above it).
        const LONG bottom = HistoryPanel->Left() + HistoryPanel->Width() > part.right ? std::min(part.bottom, top) : part.bottom;
        const RECT bounds{part.right, inset, client.right - inset, bottom};
        // Setup runs again only when the size differs, so repeated layout calls leave an unchanged
        // preview alone.
        if (first || !Preview->IsSetUp() || Preview->Width() != bounds.right - bounds.left ||
            Preview->Height() != bounds.bottom - bounds.top)
            Preview->Setup(bounds);
    }
    // Waits until the combo has its bounds, because the paths are shortened to its width.
    if (first)
        FillHistoryCombo();
}

// Builds the list in a fixed order: folders, separator, remove obsolete, remove all, edit.
// HistoryChosen recognises the last four by their distance from the end, so the two must change
// together. An empty history gets the edit entry alone.
void TExOpenDialog::FillHistoryCombo() {
    if (!HistoryCombo)
        return;
    TFileList& history = HistoryList();
    HistoryCombo->Clear();
    // Remembers how many rows are folders at this moment, for telling them from the rest later.
    historyCount_ = history.Count();
    if (historyCount_ > 0) {
        // Paths are shortened in the font the list shows them in.
        HDC dc = GetDC(nullptr);
        auto* font = reinterpret_cast<HFONT>(SendMessageW(HistoryCombo->Handle(), WM_GETFONT, 0, 0));
        HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : HistoryCombo->Font.GetHandle());
        auto measure = [dc](const std::u16string& text) {
            SIZE size{};
            GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
            return static_cast<int>(size.cx);
        };
        const int width = std::max(60, HistoryCombo->Width() - GetSystemMetrics(SM_CXVSCROLL) - 13);
        for (int i = 0; i < historyCount_; ++i)
            HistoryCombo->Items.AddWide(ShortenPathForDisplay(history.GetWide(i), measure, width, true));
        std::u16string separator;
        // Grows the line to about half the combo's width. The limit of 200 ends the loop even if
        // measuring keeps returning 0.
        while (measure(separator + u"-") < HistoryCombo->Width() / 2 && separator.size() < 200)
            separator.push_back(u'-');
        // The measuring above relies on the selected font, so it is put back only now, before the
        // DC is released.
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        HistoryCombo->Items.AddWide(separator.empty() ? u"-" : separator);
        HistoryCombo->Items.AddWide(kRemoveObsoleteEntry);
        HistoryCombo->Items.AddWide(kRemoveAllEntry);
    }
    HistoryCombo->Items.AddWide(kEditHistoryEntry);
    SelectCurrentFolder();
}

// Asks the common dialog twice, first for the length needed and then for the text. Without a
// window, or when the dialog reports no length, the result is empty.
std::u16string TExOpenDialog::CurrentFolder() const {
    HWND frame = Handle ? GetParent(Handle) : nullptr;
    if (!frame)
        return {};
    const LRESULT needed = SendMessageW(frame, CDM_GETFOLDERPATH, 0, 0);
    if (needed <= 0)
        return {};
    std::u16string folder(static_cast<std::size_t>(needed), u'\0');
    SendMessageW(frame, CDM_GETFOLDERPATH, folder.size(), reinterpret_cast<LPARAM>(folder.data()));
    // The buffer also holds the closing null, so the text is cut at the first one.
    folder.resize(static_cast<std::size_t>(std::find(folder.begin(), folder.end(), u'\0') - folder.begin()));
    return folder;
}

std::u16string TExOpenDialog::NameBoxText() const {
    HWND box = Handle ? GetDlgItem(GetParent(Handle), kFileDlgNameBox) : nullptr;
    if (!box)
        return {};
    const int length = GetWindowTextLengthW(box);
    // One character more than the text, because GetWindowTextW also writes a closing null. The
    // resize below drops it again.
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    GetWindowTextW(box, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void TExOpenDialog::SetNameBoxText(const std::u16string& text) {
    if (HWND box = Handle ? GetDlgItem(GetParent(Handle), kFileDlgNameBox) : nullptr)
        SetWindowTextW(box, text.c_str());
}

// Marks the dialog's folder in the combo, or nothing (-1) if the history does not hold it. The
// comparison is exact, case included, apart from a missing closing slash.
void TExOpenDialog::SelectCurrentFolder() {
    if (!HistoryCombo)
        return;
    const std::u16string folder = ExtDialogsWithSlash(CurrentFolder());
    TFileList& history = HistoryList();
    int found = -1;
    // Limited by both counts, since the history may have changed after the combo was filled.
    for (int i = 0; i < historyCount_ && i < history.Count(); ++i)
        if (ExtDialogsWithSlash(history.GetWide(i)) == folder) {
            found = i;
            break;
        }
    HistoryCombo->SetItemIndex(found);
}

// Acts on the row picked in the combo. With three folders there are 7 rows: 0 to 2 are folders, 3
// the separator, 4 removes missing folders, 5 clears the list and 6 edits it, so row 5 has a
// distance of 1 from the end.
void TExOpenDialog::HistoryChosen(int index) {
    if (!HistoryCombo || index < 0)
        return;
    const int count = HistoryCombo->Items.GetCount();
    const int fromEnd = count - 1 - index;
    TFileList& history = HistoryList();
    if (fromEnd == 0) {
        EditFolderHistory(history);
        // The list may have changed, so the combo is filled anew, which also moves the selection
        // back from the command to the current folder.
        FillHistoryCombo();
        return;
    }
    // With an empty history the edit entry is the only row, and the distances below would have no
    // meaning.
    if (historyCount_ == 0)
        return;
    if (fromEnd == 1) {
        history.Clear();
        FillHistoryCombo();
        return;
    }
    if (fromEnd == 2) {
        history.RemoveMissing();
        FillHistoryCombo();
        return;
    }
    // The separator is no choice, and a row past the end of the history has no folder behind it.
    // Both just clear the selection.
    if (fromEnd == 3 || index >= history.Count()) {
        HistoryCombo->SetItemIndex(-1);
        return;
    }
    // A folder: the dialog moves there; the typed file name stays.
    if (!folderTyped_) {
        savedFileName_ = NameBoxText();
        folderTyped_ = true;
    }
    const std::u16string folder = history.GetWide(index);
    if (!platform::SetFolder(Handle, folder.c_str())) {
        // The move did not happen: the name typed before is kept.
        SetNameBoxText(savedFileName_);
        folderTyped_ = false;
        // Puts the combo back on the folder the dialog is still in.
        SelectCurrentFolder();
    }
}

// Ends a move begun in HistoryChosen by putting the typed name back. After moves made in the
// dialog itself folderTyped_ is false and the name box is left alone. The combo and the preview
// then follow the new folder.
void TExOpenDialog::DoFolderChange() {
    if (folderTyped_) {
        SetNameBoxText(savedFileName_);
        folderTyped_ = false;
    }
    SelectCurrentFolder();
    if (Preview)
        Preview->ShowFile(GetFileName());
    TOpenDialog::DoFolderChange();
}

void TExOpenDialog::DoSelectionChange() {
    // The flag counts for a single selection change, so it is cleared here whether or not there is
    // a preview.
    const bool skip = skipNextPreview_;
    skipNextPreview_ = false;
    if (Preview && !skip)
        Preview->ShowFile(GetFileName());
    TOpenDialog::DoSelectionChange();
}

// In a save dialog the typed name takes the extension of the new type: "report.rtf" becomes
// "report.docx". Whatever follows the last dot is replaced, so "report.v2" becomes "report.docx"
// as well.
void TExOpenDialog::DoTypeChange() {
    if (IsSaveDialog() && FilterIndex >= 1 && FilterIndex <= static_cast<int>(TypeExtensions.size())) {
        const std::u16string name = NameBoxText();
        // A quote mark means a quoted name or a list of names, which is left as typed.
        if (!name.empty() && name.find(u'"') == std::u16string::npos) {
            const std::size_t slash = name.find_last_of(u"/\\");
            const std::size_t start = slash == std::u16string::npos ? 0 : slash + 1;
            const std::size_t dot = name.rfind(u'.');
            // The dot counts only inside the last part of the path and not as its first character.
            // In "my.dir/file" the dot belongs to the folder, and ".profile" is all stem, so both
            // get the extension added at the end.
            const std::u16string stem = dot != std::u16string::npos && dot > start ? name.substr(0, dot) : name;
            // A text ending in a slash has no name to extend.
            if (stem.size() > start)
                SetNameBoxText(stem + TypeExtensions[static_cast<std::size_t>(FilterIndex - 1)]);
        }
    }
    if (Preview) {
        // The file may be the same while the way to read it has changed, so the new hint is set
        // and the old preview dropped before the file is shown again.
        Preview->FormatHint = FormatHint();
        Preview->Forget();
        Preview->ShowFile(GetFileName());
    }
    TOpenDialog::DoTypeChange();
}

// A name typed with the extension of another of the dialog's types is saved as that type: a name
// ending ".docx" while the type box still says RTF gets a Word file, never RTF under that name.
void TExOpenDialog::FollowTypedExtension() {
    const std::u16string extension = ExtractFileExtW(FileName);
    if (extension.empty())
        return;
    const int index = FilterIndex - 1;
    // The chosen type is tested first, so it stays when several types share one extension.
    if (index >= 0 && index < static_cast<int>(TypeExtensions.size()) &&
        SameTextW(TypeExtensions[static_cast<std::size_t>(index)], extension))
        return;
    for (std::size_t type = 0; type < TypeExtensions.size(); ++type)
        if (SameTextW(TypeExtensions[type], extension)) {
            // FilterIndex counts from 1. With types ".rtf" and ".docx", a name ending in ".docx"
            // sets it to 2. An extension that fits no type leaves it as it was.
            FilterIndex = static_cast<int>(type) + 1;
            return;
        }
}

// The open and save dialogs list their types differently, so the same FilterIndex needs its own
// translation in each.
int TExOpenDialog::FormatHint() const {
    return IsSaveDialog() ? SaveFilterIndexToFormat(FilterIndex) : OpenFilterIndexToHint(FilterIndex);
}

// Fills the combo again now that the dialog is in place, since the shortened paths depend on the
// combo's width.
void TExOpenDialog::DialogPlaced() {
    FillHistoryCombo();
}

// The path works both ways: it is offered as the file name and replaced only when the result is
// true. On cancel, or with an empty name, it stays as the caller had it.
bool ChooseFileWithExDialog(TExFileDialogKind kind, std::u16string& path) {
    struct Setup {
        const char* title;
        const char* filter;
        const char* extension;
        int folderKind;  // the remembered folder, -1 for none
    };
    static constexpr const char* kProjectFilter = "Quillora Document Project (*.qlpj)|*.qlpj";
    // Picked by the numeric value of the kind, so the rows must stay in the order of
    // TExFileDialogKind, and a new kind needs a row at the same position.
    static const Setup kSetups[] = {
        {"Save Document(s) As Zip...", "Zip Files (*.zip)|*.zip", "zip", -1},
        {"Save Document As Web Page...", "Web Page (*.htm; *.html)|*.htm;*.html", "htm", -1},
        {"Save Document As eBook...", "eBook (*.epub)|*.epub", "epub", -1},
        {"Open Document Project", kProjectFilter, "qlpj", 1},
        {"Save Document Project As...", kProjectFilter, "qlpj", 2},
    };
    const Setup& setup = kSetups[static_cast<int>(kind)];
    const bool open = kind == TExFileDialogKind::OpenProject;
    std::unique_ptr<TExOpenDialog> dialog =
        open ? std::make_unique<TExOpenDialog>(MainForm) : std::make_unique<TExSaveDialog>(MainForm);
    // Set before Execute, which chooses the template from it and so opens these dialogs without
    // the preview panel.
    dialog->ShowPreview = false;
    dialog->Title = setup.title;
    dialog->Filter = setup.filter;
    dialog->DefaultExt = setup.extension;
    dialog->FolderKind = static_cast<std::int8_t>(setup.folderKind);
    // Opening demands a file that exists. Saving asks before overwriting, hides the system's
    // read-only box and demands only that the folder exists.
    dialog->Options = open ? OpenOptionBit(ofPathMustExist) | OpenOptionBit(ofFileMustExist)
                           : OpenOptionBit(ofOverwritePrompt) | OpenOptionBit(ofHideReadOnly) |
                                 OpenOptionBit(ofPathMustExist) | OpenOptionBit(ofNoReadOnlyReturn);
    dialog->FileName = path;
    if (!dialog->Execute() || dialog->FileName.empty())
        return false;
    path = dialog->FileName;
    return true;
}
