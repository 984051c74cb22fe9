/*
 * Runs three modal dialogs for saving a document as an EPUB book: the main form, its page margins
 * and its font embedding exceptions. Each form keeps pointers to the caller's objects, so an Init
 * call must come between creating the form and running it, and those objects must outlive the run.
 * Title, author and the other metadata are written back when OK passes validation, while the main
 * form's check boxes and font choice change the caller's settings at once. The main form can also
 * export a preview, which it takes back out of the document's undo history; the preview files are
 * remembered until RemoveEbookPreviewFiles is called.
 */
#include "formats/epub/EbookForm.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "editing/UndoHistory.h"
#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/controls/CheckLists.h"
#include "framework/StringLists.h"
#include "framework/forms/DlgButtons.h"
#include "framework/FileUtils.h"
#include "framework/forms/Forms.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "platform/Controls.h"
#include "platform/Files.h"
#include "platform/GdiText.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"
#include "shell/MessageBoxes.h"
#include "shell/TextHelpers.h"
#include "framework/base/Utils.h"

namespace formats {

// Describes each form to the framework by name, parent class and creation function.
// EbookFormRegisterClasses registers all three before a form is created.
const TClass TEbookFormClass{"TEbookForm", &TStdDlgFormClass, &CreateComponent<TEbookForm>, {}, {}, {}};
const TClass TEbookPgMargFormClass{"TEbookPgMargForm", &TStdDlgFormClass, &CreateComponent<TEbookPgMargForm>, {}, {}, {}};
const TClass TEbookEmbedFormClass{"TEbookEmbedForm", &TStdDlgFormClass, &CreateComponent<TEbookEmbedForm>, {}, {}, {}};

namespace {

constexpr int kEbookHelp = 37610;
// Paths of the exported previews. The list belongs to the program rather than to a dialog, because
// a reader may still have a book open after the form is gone.
std::vector<std::u16string> previewFiles;

void EbookFormRegisterClasses() {
    RegisterStdControls();
    RegisterPanelClasses();
    RegisterClass(TEbookFormClass);
    RegisterClass(TEbookPgMargFormClass);
    RegisterCheckLists();
    RegisterClass(TEbookEmbedFormClass);
}

// Lowers the letters A to Z only, so "ARIAL" and "Arial" compare equal while accented capitals
// still differ from their small forms. The exceptions list must use this same rule for sorting,
// removing repeats and ticking.
std::u16string Folded(std::u16string text) {
    for (char16_t& ch : text)
        if (ch >= u'A' && ch <= u'Z')
            ch = static_cast<char16_t>(ch + 32);
    return text;
}

// The line breaks stack the words so that they fit the small square in which CoverCmbBxDrawItem
// centres them.
constexpr const char16_t* kLoadFromFile = u"Load\r\nfrom\r\nfile...";
constexpr const char* kPictureFilter =
    "All Pictures (*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.emf;*.wmf)|*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.emf;*.wmf|"
    "PNG (*.png)|*.png|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|GIF (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp|"
    "Metafiles (*.emf;*.wmf)|*.emf;*.wmf|All Files (*.*)|*";

// The position in this array is the value kept in marginUnit, so "cm" is stored as 2. Reordering
// the entries would change the meaning of settings already saved.
constexpr const char16_t* kUnits[] = {u"%", u"in", u"cm", u"em", u"pt", u"px"};
// The position is the value of fontSave. The handlers below test for 2, "Save and embed", to show
// the exceptions button.
constexpr const char16_t* kFontChoices[] = {u"Don't save", u"Save, but don't embed", u"Save and embed"};

}  // namespace

// The margins go into the book's style sheet as they stand: only a plain decimal number (digits
// with at most one separator) is taken, so that "inf", "0x10" or "1e3" never reach it.
bool ValidateMarginEdit(const std::u16string& text, std::string& stored) {
    std::string value = WideToUtf8(text);
    // Commas become points first, so "1,5" is stored as "1.5", while "1,234.5" ends up with two
    // points and is refused.
    for (char& ch : value)
        if (ch == ',')
            ch = '.';
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    while (!value.empty() && value.front() == ' ')
        value.erase(0, 1);
    // One leading plus sign is dropped. A minus sign stays and fails the count below, so negative
    // margins are refused.
    if (!value.empty() && value.front() == '+')
        value.erase(0, 1);
    const auto digits = std::count_if(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    const auto points = std::count(value.begin(), value.end(), '.');
    // Digits and points together must account for the whole text: "12px" has two digits in four
    // characters and fails. An empty text or a lone point fails for want of a digit.
    if (digits == 0 || points > 1 || digits + points != static_cast<std::ptrdiff_t>(value.size()))
        return false;
    // "5." becomes "5", but ".5" stays as it is. The text cannot be empty here, since at least one
    // digit was found.
    if (value.back() == '.')
        value.pop_back();
    // Written only on success, so after a refusal the caller's old value is still in place.
    stored = value;
    return true;
}

void TEbookForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    SetHelpTopic(kEbookHelp);
    TitleEdt = FindComponentAs<TEdit>(this, "TitleEdt");
    AuthorEdt = FindComponentAs<TEdit>(this, "AuthorEdt");
    SubjectEdt = FindComponentAs<TEdit>(this, "SubjectEdt");
    DescEdt = FindComponentAs<TEdit>(this, "DescEdt");
    PubEdt = FindComponentAs<TEdit>(this, "PubEdt");
    IdEdt = FindComponentAs<TEdit>(this, "IdEdt");
    CoverageEdt = FindComponentAs<TEdit>(this, "CoverageEdt");
    RightsEdt = FindComponentAs<TEdit>(this, "RightsEdt");
    PriceEdt = FindComponentAs<TEdit>(this, "PriceEdt");
    DateEdt = FindComponentAs<TEdit>(this, "DateEdt");
    CoverCmbBx = FindComponentAs<TComboBox>(this, "CoverCmbBx");
    MargChkBx = FindComponentAs<TCheckBox>(this, "MargChkBx");
    MargSetupBtn = FindComponentAs<TButton>(this, "MargSetupBtn");
    FntCmbBx = FindComponentAs<TComboBox>(this, "FntCmbBx");
    EmbedExBtn = FindComponentAs<TButton>(this, "EmbedExBtn");
    NoteContNumChkBx = FindComponentAs<TCheckBox>(this, "NoteContNumChkBx");
    EncloseNoteRefChkBx = FindComponentAs<TCheckBox>(this, "EncloseNoteRefChkBx");
    PreviewBtn = FindComponentAs<TButton>(this, "PreviewBtn");
    // The handlers below use these controls without testing them, so they are attached only when
    // every control was found.
    if (!TitleEdt || !AuthorEdt || !SubjectEdt || !DescEdt || !PubEdt || !IdEdt || !CoverageEdt || !RightsEdt ||
        !PriceEdt || !DateEdt || !CoverCmbBx || !MargChkBx || !MargSetupBtn || !FntCmbBx || !EmbedExBtn || !NoteContNumChkBx ||
        !EncloseNoteRefChkBx || !PreviewBtn)
        return;
    if (ButtonRow)
        if (TDlgButton* ok = ButtonRow->Button(dbOk))
            ok->SetTextW(u"Save");
    // The ready_ test keeps changes made by InitEbookForm while it fills the controls from being
    // taken for the user's. The choice goes straight into the caller's settings and therefore
    // remains even if the dialog is cancelled.
    MargChkBx->OnClick = [this](TObject*) {
        if (!ready_ || !settings_)
            return;
        settings_->saveMargins = MargChkBx->Checked();
        MargSetupBtn->SetEnabled(settings_->saveMargins);
    };
    MargSetupBtn->OnClick = [this](TObject*) {
        if (settings_)
            EditEbookMargins(*settings_);
    };
    FntCmbBx->OnChange = [this](TObject*) {
        // An index below zero means that nothing is selected, and it must not reach fontSave.
        if (!ready_ || !settings_ || FntCmbBx->GetItemIndex() < 0)
            return;
        settings_->fontSave = FntCmbBx->GetItemIndex();
        EmbedExBtn->SetVisible(settings_->fontSave == 2);
    };
    EmbedExBtn->OnClick = [this](TObject*) {
        if (settings_)
            EditEbookEmbeddingExceptions(*settings_);
    };
    NoteContNumChkBx->OnClick = [this](TObject*) {
        if (ready_ && settings_)
            settings_->continuousNotes = NoteContNumChkBx->Checked();
    };
    EncloseNoteRefChkBx->OnClick = [this](TObject*) {
        if (ready_ && settings_)
            settings_->encloseNoteRefs = EncloseNoteRefChkBx->Checked();
    };
    PreviewBtn->OnClick = [this](TObject*) { PreviewBtnClick(); };
    // Must be known before FillCoverComboBox runs, which makes the thumbnails in this size. If 66
    // scales to 66, the side is 62 pixels.
    thumbnailSize_ = ScaleForForm(this, 66) - 4;
    CoverCmbBx->SetStyle(csOwnerDrawFixed);
    CoverCmbBx->SetItemHeight(thumbnailSize_);
    CoverCmbBx->OnMeasureItem = [this](TWinControl*, int, int& height) { height = thumbnailSize_; };
    CoverCmbBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) { CoverCmbBxDrawItem(index, rect); };
    CoverCmbBx->OnChange = [this](TObject*) { CoverCmbBxChange(); };
}

// Builds the list as "(None)", then one entry for each cover, then the load command. A cover's
// entry is therefore its index in covers_ plus one, a shift the other methods rely on.
void TEbookForm::FillCoverComboBox() {
    CoverCmbBx->Items.Clear();
    CoverCmbBx->Items.AddWide(u"(None)");
    for (TAvailableCover& cover : *covers_) {
        // Thumbnails are kept in the caller's list and made only when missing. The shape is held
        // by handle and may no longer be found; the entry then has no thumbnail and is drawn as
        // text.
        if (!cover.thumbnail && cover.shape)
            if (auto* shape = model::LookupModelObjectAs<model::TShape>(cover.shape, model::ModelObjectKind::Shape))
                cover.thumbnail = MakeCoverThumbnail(*shape, thumbnailSize_);
        CoverCmbBx->Items.AddWide(cover.file.empty() ? u"Picture" : ExtractFileNameW(cover.file));
    }
    CoverCmbBx->Items.AddWide(kLoadFromFile);
    // The closed box shows the chosen thumbnail as large as the entries of its list.
    SendMessageW(CoverCmbBx->Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), thumbnailSize_);
    // As many entries as fit on the screen below the box, at least three.
    RECT box{};
    GetWindowRect(CoverCmbBx->Handle(), &box);
    // On a screen 1080 pixels high with the box ending at 700, 380 pixels remain, which is room
    // for 6 entries of 62. The inner maximum prevents a division by zero.
    const int below = GetSystemMetrics(SM_CYSCREEN) - box.bottom;
    CoverCmbBx->DropDownCount = std::max(3, below / std::max(1, thumbnailSize_));
    // A selection of -1 means no cover and becomes entry 0.
    shownCover_ = *selected_ + 1;
    CoverCmbBx->SetItemIndex(shownCover_);
}

void TEbookForm::CoverCmbBxDrawItem(int index, const RECT& rect) {
    TCanvas& canvas = CoverCmbBx->Canvas;
    canvas.Brush()->SetColor(clWindow);
    canvas.FillRect(rect);
    const int count = CoverCmbBx->Items.Count();
    const int size = thumbnailSize_;
    // Centres the thumbnail square in the entry: with an entry 200 wide and a size of 62, it
    // starts 69 pixels from the left.
    const RECT square{rect.left + (rect.right - rect.left - size) / 2, rect.top + (rect.bottom - rect.top - size) / 2,
                      rect.left + (rect.right - rect.left - size) / 2 + size, rect.top + (rect.bottom - rect.top - size) / 2 + size};
    // The first and last entries are commands without a cover. A cover that has no thumbnail falls
    // through and is drawn as its text.
    if (index > 0 && index < count - 1 && covers_ && static_cast<std::size_t>(index - 1) < covers_->size()) {
        const TAvailableCover& cover = (*covers_)[static_cast<std::size_t>(index - 1)];
        if (cover.thumbnail) {
            canvas.Draw(square.left, square.top, cover.thumbnail.get());
            return;
        }
    }
    // An index of -1 stands for an empty box, for which the cleared background is enough.
    if (index < 0 || index >= count)
        return;
    // "(None)" and "Load from file..." as centred words in the square.
    const std::u16string text = CoverCmbBx->Items.GetWide(index);
    canvas.Font()->SetColor(clWindowText);
    canvas.Brush()->SetStyle(bsClear);
    // DT_CALCRECT draws nothing and overwrites the rectangle with the size of the text, so it
    // works on a copy and the square stays intact for placing.
    RECT measure = square;
    DrawTextW(canvas.GetHandle(), text.c_str(), static_cast<int>(text.size()), &measure,
              DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    RECT place = square;
    // Text 46 pixels high in a square of 62 moves down by 8. Text taller than the square starts at
    // its top instead of above it.
    place.top += std::max(0, ((square.bottom - square.top) - (measure.bottom - measure.top)) / 2);
    DrawTextW(canvas.GetHandle(), text.c_str(), static_cast<int>(text.size()), &place, DT_CENTER | DT_WORDBREAK);
}

void TEbookForm::CoverCmbBxChange() {
    if (!ready_ || !covers_)
        return;
    const int index = CoverCmbBx->GetItemIndex();
    const int last = CoverCmbBx->Items.Count() - 1;
    // Only the last entry is a command. Other entries are just remembered in shownCover_, so that
    // the box can return to them if loading is cancelled or fails.
    if (index != last) {
        shownCover_ = index;
        return;
    }
    // The earlier choice stays until a picture has been loaded.
    CoverCmbBx->SetItemIndex(shownCover_);
    TOpenDialog dialog(this);
    dialog.Options = OpenOptionBit(ofHideReadOnly) | OpenOptionBit(ofFileMustExist) | OpenOptionBit(ofPathMustExist);
    dialog.Filter = kPictureFilter;
    dialog.Title = "Open Picture";
    if (!dialog.Execute())
        return;
    TAvailableCover cover;
    // On failure neither covers_ nor the list has been changed yet, so the earlier choice stays
    // valid.
    if (!LoadCoverFromFile(dialog.FileName, thumbnailSize_, cover)) {
        ShowErrorMessage("Cannot open file \"" + WideToUtf8(dialog.FileName) + "\".");
        return;
    }
    // One entry holds the picture from a file: it stands before "Load from file...".
    const bool hadFile = !covers_->empty() && !covers_->back().file.empty();
    // With three covers, the last from a file, the entries are 0 to 4: entry 3 is deleted and the
    // new one inserted at 3. Without a file entry, two covers grow to three and the new entry also
    // goes in at 3, just before the load command.
    if (hadFile) {
        covers_->back() = cover;
        CoverCmbBx->Items.Delete(last - 1);
    } else {
        covers_->push_back(cover);
    }
    const int at = static_cast<int>(covers_->size());
    CoverCmbBx->Items.InsertWide(at, ExtractFileNameW(cover.file));
    shownCover_ = at;
    CoverCmbBx->SetItemIndex(at);
}

void TEbookForm::InitEbookForm(model::TDoc& document, const std::u16string& bookPath, TSaveDocAsEbook_Options& metadata,
                               std::vector<TAvailableCover>& covers, int& selected, EbookSettings& settings) {
    // The addresses of the caller's objects are kept, not copies, and the handlers write through
    // them while the dialog is open.
    document_ = &document;
    bookPath_ = bookPath;
    metadata_ = &metadata;
    covers_ = &covers;
    selected_ = &selected;
    settings_ = &settings;
    if (!TitleEdt)
        return;
    // Stays false while the controls are filled, so that handlers triggered by this do not write
    // half-loaded values back into the settings.
    ready_ = false;
    TitleEdt->SetTextW(metadata.title);
    AuthorEdt->SetTextW(metadata.author);
    SubjectEdt->SetTextW(metadata.subject);
    DescEdt->SetTextW(metadata.description);
    PubEdt->SetTextW(metadata.publisher);
    IdEdt->SetTextW(metadata.identifier);
    CoverageEdt->SetTextW(metadata.coverage);
    RightsEdt->SetTextW(metadata.rights);
    PriceEdt->SetTextW(metadata.price);
    DateEdt->SetTextW(metadata.date);
    // Needs covers_ and selected_, which were set above, and the thumbnail size from
    // ResourcesRead.
    FillCoverComboBox();
    MargChkBx->SetChecked(settings.saveMargins);
    MargSetupBtn->SetEnabled(settings.saveMargins);
    FntCmbBx->Items.Clear();
    for (const char16_t* choice : kFontChoices)
        FntCmbBx->Items.AddWide(choice);
    FntCmbBx->SetItemIndex(settings.fontSave);
    EmbedExBtn->SetVisible(settings.fontSave == 2);
    NoteContNumChkBx->SetChecked(settings.continuousNotes);
    EncloseNoteRefChkBx->SetChecked(settings.encloseNoteRefs);
    ready_ = true;
}

// Gathers only the values that have an edit box. The two bookmarks have none and keep their
// defaults here, so OkAccepted carries them over separately.
TSaveDocAsEbook_Options TEbookForm::CollectEbookMetadata() const {
    TSaveDocAsEbook_Options m;
    if (!TitleEdt)
        return m;
    m.title = TitleEdt->GetTextW();
    m.author = AuthorEdt->GetTextW();
    m.subject = SubjectEdt->GetTextW();
    m.description = DescEdt->GetTextW();
    m.publisher = PubEdt->GetTextW();
    m.identifier = IdEdt->GetTextW();
    m.coverage = CoverageEdt->GetTextW();
    m.rights = RightsEdt->GetTextW();
    m.price = PriceEdt->GetTextW();
    m.date = DateEdt->GetTextW();
    return m;
}

// Checks title, date and cover in that order, stopping at the first problem and moving the focus
// to its control. OK and the preview share these checks.
bool TEbookForm::ValidateEbookForm() {
    if (!TitleEdt)
        return false;
    const TSaveDocAsEbook_Options m = CollectEbookMetadata();
    if (m.title.empty()) {
        ShowInfoMessage("This value cannot be blank.");
        SetActiveControl(TitleEdt);
        return false;
    }
    // The date is optional: an empty one passes, and only a filled one must have a valid form.
    if (!m.date.empty() && !IsValidPublicationDate(m.date)) {
        ShowInfoMessage("Publication date must be in the form YYYY, YYYY-MM, or YYYY-MM-DD.");
        SetActiveControl(DateEdt);
        return false;
    }
    const int cover = CoverCmbBx ? CoverCmbBx->GetItemIndex() - 1 : -1;
    if (covers_ && cover >= 0 && static_cast<std::size_t>(cover) < covers_->size()) {
        const std::u16string& file = (*covers_)[static_cast<std::size_t>(cover)].file;
        // A cover taken from the document has no file name and needs no check. A cover from disk
        // may have been moved or deleted since it was loaded.
        if (!file.empty() && !FileExistsW(file)) {
            ShowErrorMessage("Cannot open file \"" + WideToUtf8(file) + "\".");
            SetActiveControl(CoverCmbBx);
            return false;
        }
    }
    return true;
}

bool TEbookForm::OkAccepted() {
    if (!ValidateEbookForm())
        return false;
    if (metadata_) {
        const TSaveDocAsEbook_Options m = CollectEbookMetadata();
        // The bookmarks are copied before the assignment below replaces the whole structure, since
        // they would be lost with it.
        const std::u16string toc = metadata_->tocBookmark, start = metadata_->startBookmark;
        *metadata_ = m;
        metadata_->tocBookmark = toc;
        metadata_->startBookmark = start;
    }
    if (selected_ && CoverCmbBx)
        *selected_ = CoverCmbBx->GetItemIndex() - 1;
    return true;
}

void TEbookForm::PreviewBtnClick() {
    if (!document_ || !settings_ || !covers_ || !ValidateEbookForm())
        return;
    char16_t temp[1024] = {};
    GetTempPathW(1023, temp);
    // The tick count gives successive previews different names, so a new one does not have to
    // overwrite a book still open in a reader. GetTempPathW returns a path that already ends in a
    // backslash.
    const std::u16string path = std::u16string(temp) + u"~QilBook" +
                                Utf8ToWide(std::to_string(GetTickCount() & 0x7FFFFFFF)) + u".epub";
    TSaveDocAsEbook_Options m = CollectEbookMetadata();
    const int selected = CoverCmbBx->GetItemIndex() - 1;
    // The preview leaves the document as it was: the cover choice and the export's own
    // preparation are undone again, and nobody can redo them.
    const std::int32_t done = editing::HistoryOf(*document_).lastDone;
    ApplyEbookCoverChoice(*document_, *covers_, selected);
    // An export error is shown here and goes no further, so that the undo steps below run after a
    // failed export too.
    try {
        ExportEbook(*document_, path, m, *settings_);
        // Listed only after ExportEbook has returned without an exception.
        previewFiles.push_back(path);
    } catch (const std::exception& error) {
        ShowErrorMessage(error.what());
    }
    if (editing::HistoryOf(*document_).lastDone > done) {
        // Undoes step by step until the history is back at its earlier mark: from 9 with a mark of
        // 7, it goes to 8 and then 7. If an undo does not lower the count, the loop stops instead
        // of running forever.
        for (std::int32_t now = editing::HistoryOf(*document_).lastDone; now > done;) {
            document_->Undo(true);
            const std::int32_t after = editing::HistoryOf(*document_).lastDone;
            if (after >= now)
                break;
            now = after;
        }
        document_->ClearRedo();
    }
    // When the export left no file, the reader is not started and the message about a missing
    // reader does not appear on top of the export error.
    if (FileExistsW(path) && !platform::OpenWithDesktop(WideToUtf8(path)))
        ShowErrorMessage("There is no EPUB reader in your system, or there are problems with running it.");
}

void TEbookPgMargForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    TopEdt = FindComponentAs<TEdit>(this, "TopEdt");
    LeftEdt = FindComponentAs<TEdit>(this, "LeftEdt");
    UnitCmbBx = FindComponentAs<TComboBox>(this, "UnitCmbBx");
    RightEdt = FindComponentAs<TEdit>(this, "RightEdt");
    BottomEdt = FindComponentAs<TEdit>(this, "BottomEdt");
}

void TEbookPgMargForm::InitMargins(EbookSettings& settings) {
    settings_ = &settings;
    if (!TopEdt || !LeftEdt || !UnitCmbBx || !RightEdt || !BottomEdt)
        return;
    UnitCmbBx->Items.Clear();
    for (const char16_t* unit : kUnits)
        UnitCmbBx->Items.AddWide(unit);
    UnitCmbBx->SetItemIndex(settings.marginUnit);
    // Stored with ".", shown with the user's decimal separator (the closing check takes either).
    LeftEdt->SetTextW(Utf8ToWide(UseLocaleDecimalSeparator(settings.margins[0])));
    // The stored order is left, right, top, bottom, in slots 0 to 3, and OkAccepted uses the same
    // slots.
    RightEdt->SetTextW(Utf8ToWide(UseLocaleDecimalSeparator(settings.margins[1])));
    TopEdt->SetTextW(Utf8ToWide(UseLocaleDecimalSeparator(settings.margins[2])));
    BottomEdt->SetTextW(Utf8ToWide(UseLocaleDecimalSeparator(settings.margins[3])));
}

bool TEbookPgMargForm::OkAccepted() {
    if (!settings_ || !TopEdt)
        return false;
    // Works on a copy, so one bad field leaves all four stored margins unchanged, even if the
    // fields before it were valid.
    std::array<std::string, 4> values = settings_->margins;
    // Fields are checked in this order, and the slot says where each belongs in the stored array:
    // "1,5" typed for the top margin ends up in slot 2 as "1.5".
    const struct {
        TEdit* edit;
        int slot;
    } order[] = {{TopEdt, 2}, {LeftEdt, 0}, {RightEdt, 1}, {BottomEdt, 3}};
    for (const auto& entry : order) {
        if (!ValidateMarginEdit(entry.edit->GetTextW(), values[static_cast<std::size_t>(entry.slot)])) {
            SetActiveControl(entry.edit);
            ShowWarningMessage("The specified number is invalid.");
            return false;
        }
    }
    settings_->margins = values;
    // Without a selected unit the stored one is kept.
    if (UnitCmbBx->GetItemIndex() >= 0)
        settings_->marginUnit = UnitCmbBx->GetItemIndex();
    return true;
}

void TEbookEmbedForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    LstBx = FindComponentAs<TCheckListBox>(this, "LstBx");
}

void TEbookEmbedForm::InitExceptions(EbookSettings& settings) {
    settings_ = &settings;
    if (!LstBx)
        return;
    std::vector<std::u16string> names;
    if (model::FontManager) {
        TStringList fonts;
        model::FontManager->ListFonts(fonts);
        for (int i = 0; i < fonts.Count(); ++i)
            names.push_back(fonts.GetWide(i));
    }
    // Stored exceptions join the installed fonts, so a name whose font is not on this computer
    // still gets a ticked box. Otherwise OkAccepted, which rebuilds the list from the boxes, would
    // drop it.
    for (const std::u16string& name : settings.embedExceptions)
        names.push_back(name);
    std::sort(names.begin(), names.end(),
              [](const std::u16string& a, const std::u16string& b) { return Folded(a) < Folded(b); });
    // std::unique removes only neighbours, so the sort above must use the same folding. "Arial"
    // and "ARIAL" become one entry, and which spelling remains is not fixed.
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::u16string& a, const std::u16string& b) { return Folded(a) == Folded(b); }),
                names.end());
    LstBx->Items.Clear();
    for (const std::u16string& name : names)
        LstBx->Items.AddWide(name);
    // Compared with folded case, because the entry that remained may be spelled differently from
    // the stored exception.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (const std::u16string& excepted : settings.embedExceptions)
            if (Folded(excepted) == Folded(names[i]))
                LstBx->SetChecked(static_cast<int>(i), clChecked);
    LstBx->AddSelectAllBox();
}

bool TEbookEmbedForm::OkAccepted() {
    if (!settings_ || !LstBx)
        return false;
    // Builds a new list that replaces the old one as a whole, so clearing a box removes that
    // exception.
    std::vector<std::u16string> checked;
    for (int i = 0; i < LstBx->Items.Count(); ++i)
        if (LstBx->GetChecked(i) == clChecked)
            checked.push_back(LstBx->Items.GetWide(i));
    settings_->embedExceptions = checked;
    return true;
}

// Returns true only when the dialog was closed with OK. The main form ignores the result, since
// the settings are changed in place.
bool EditEbookEmbeddingExceptions(EbookSettings& settings) {
    EbookFormRegisterClasses();
    std::unique_ptr<TEbookEmbedForm> form(CreateForm<TEbookEmbedForm>(nullptr));
    form->InitExceptions(settings);
    return form->RunModal() == mrOk;
}

// Shows the main dialog and returns true when the user chose to save. The export itself is left to
// the caller, with metadata and selected updated; selected is -1 for "(None)".
bool RunEbookForm(model::TDoc& document, const std::u16string& bookPath, TSaveDocAsEbook_Options& metadata,
                  std::vector<TAvailableCover>& covers, int& selected, EbookSettings& settings) {
    EbookFormRegisterClasses();
    std::unique_ptr<TEbookForm> form(CreateForm<TEbookForm>(nullptr));
    form->InitEbookForm(document, bookPath, metadata, covers, selected, settings);
    return form->RunModal() == mrOk;
}

// Follows the same sequence as the other two: register, create, fill, run. The form is destroyed
// on return, after its results have gone into the settings.
bool EditEbookMargins(EbookSettings& settings) {
    EbookFormRegisterClasses();
    std::unique_ptr<TEbookPgMargForm> form(CreateForm<TEbookPgMargForm>(nullptr));
    form->InitMargins(settings);
    return form->RunModal() == mrOk;
}

// Deletes the previews without checking the result: a file that cannot be deleted stays on disk,
// and because the list is emptied it is not tried again.
void RemoveEbookPreviewFiles() {
    for (const std::u16string& file : previewFiles)
        DeleteFileW(file.c_str());
    previewFiles.clear();
}

}  // namespace formats
