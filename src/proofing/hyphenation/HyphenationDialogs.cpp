/*
 * Runs the hyphenation dialogs: the options, the list of custom hyphenated words, and the question
 * where to break one word. For each of them a function creates the form, fills it from the
 * caller's data, runs it modally and hands the result back if the user accepts. The options and
 * the break question can both open the custom word dialog, which edits its own copy and writes to
 * the language's shared TLangHyphData on OK. The forms hold UTF-16 text while the stored words are
 * in the language's code page, so text is converted on the way in and out. The editing layer
 * reaches the break question through an object that has to be installed first.
 */
#include "proofing/hyphenation/HyphenationDialogs.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "editing/SymbolsAndEnvelopes.h"
#include "framework/CodePages.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/forms/DlgButtons.h"
#include "framework/FileUtils.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SysUtils.h"
#include "framework/Format.h"
#include "framework/Utf8.h"
#include "layout/LineBreak.h"
#include "model/Document.h"
#include "proofing/hyphenation/Hyphenation.h"
#include "proofing/DialogPlacement.h"
#include "proofing/ProofingPort.h"
#include "shell/Languages.h"
#include "shell/MessageBoxes.h"
#include "framework/base/Units.h"

namespace proofing {

const TClass THyphOptFormClass{"THyphOptForm", &TStdDlgFormClass, &CreateComponent<THyphOptForm>, {}, {}, {}};
const TClass TCustomizeHyphFormClass{"TCustomizeHyphForm", &TStdDlgFormClass, &CreateComponent<TCustomizeHyphForm>,
                                     {}, {}, {}};
const TClass TManualHyphFormClass{"TManualHyphForm", &TFormExClass, &CreateComponent<TManualHyphForm>, {}, {}, {}};
const TClass THyphenationBoxClass{"THyphenationBox", &TCustomControlClass, &CreateComponent<THyphenationBox>,
                                  {}, {}, {}};

namespace {

// In twips, 1440 to the inch: 144 is 0.1 inch and 31680 is 22 inches.
constexpr int kMinZone = 144, kMaxZone = 31680;
// kManual serves two forms: in the options it means "go on to manual hyphenation", in the manual
// dialog it means "break at the selected place".
constexpr int kManual = 6, kDontHyphenate = 7;  // modal results besides OK and Cancel
// TColor keeps blue in the high byte and red in the low one, so 0xFF0000 is pure blue.
constexpr TColor kSilver = 0xC0C0C0, kBlue = 0xFF0000;
constexpr char kNoLimit[] = "No limit";

// The sublanguage is dropped and the default one (0x400) put in its place, so that all variants of
// a language share a code page: 0x0809 becomes 0x0409.
UINT CodePageOf(LANGID language) { return CodePageOfLocale(static_cast<DWORD>((language & 0x3FF) | 0x400)); }

std::u16string LanguageName(LANGID language) {
    return GetLangManager().GetLanguageName(static_cast<std::uint32_t>((language & 0x3FF) | 0x400));
}

// Puts the language's name in place of the first "%s"; a caption without one is kept as it is.
void FillCaption(TForm& form, LANGID language) {
    // The resource's caption is the form's window text until a caption is set.
    std::u16string caption = form.Caption.empty() ? form.GetTextW() : form.Caption;
    if (const std::size_t at = caption.find(u"%s"); at != std::u16string::npos)
        caption.replace(at, 2, LanguageName(language));
    form.Caption = caption;
    if (form.HasWindow())
        form.SetTextW(caption);
}

// Runs at the start of each dialog function, before its form is created, so it is called many
// times in a session.
void RegisterHyphenationForms() {
    RegisterStdControls();
    RegisterNumEdits();
    RegisterClass(THyphOptFormClass);
    RegisterClass(TCustomizeHyphFormClass);
    RegisterClass(TManualHyphFormClass);
}

std::u16string WithoutHyphens(const std::u16string& pattern) {
    std::u16string plain;
    for (char16_t c : pattern)
        if (c != u'-')
            plain += c;
    return plain;
}

// Reads "No limit", in upper or lower case, as 0. For other text it returns false and leaves value
// alone.
bool ParseNoLimit(TObject*, const std::string& text, std::int32_t& value) {
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "no limit")
        return false;
    value = 0;
    return true;
}

// Where the manual hyphenation dialog was when it last closed: its left and bottom edges.
bool manualPlaced = false;
// The bottom edge is kept instead of the top because Arrange gives the dialog a height that
// depends on the word and on whether there are suggestions.
int manualLeft = 0, manualBottom = 0;

}  // namespace

// ---- THyphenationBox

THyphenationBox::THyphenationBox(TComponent* owner) : TCustomControl(owner) {
    Font.SetSize(12);
    Font.SetStyle(fsBold);
}

// Measures the word letter by letter, as Paint draws it. boundaries_ gets one entry more than the
// word has letters: entry i is the x of the place before letter i, counted from the start of the
// text. Each letter is followed by one pixel of space, so letters 8 and 7 pixels wide give 0, 9
// and 17. The selection is not reset here; the caller selects again afterwards.
void THyphenationBox::SetWord(const std::u16string& word) {
    word_ = word;
    boundaries_.assign(1, 0);
    // The measuring has to use the font that Paint sets, or the lines and clicks would not match
    // the letters.
    Canvas.Font()->Assign(&Font);
    int x = 0;
    for (char16_t c : word_) {
        x += Canvas.TextWidthW(std::u16string(1, c)) + 1;
        boundaries_.push_back(x);
    }
    textSize_.cx = x;
    textSize_.cy = Canvas.TextHeight();
}

// Moves the position into the range that leaves KeepLeft letters before the break and KeepRight
// after it. With 10 letters, KeepLeft 2 and KeepRight 3, a click at 1 selects 2 and one at 9
// selects 7. A negative position clears the selection. OnSelect is called even if the selection
// stays the same.
void THyphenationBox::Select(int position) {
    const int length = static_cast<int>(word_.size());
    // The inner max is for words too short for both limits: std::clamp needs its upper bound not
    // to be below the lower one. With 4 letters and limits of 3 and 3 the upper bound would
    // otherwise be 1.
    if (position >= 0)
        position = std::clamp(position, KeepLeft, std::max(KeepLeft, length - KeepRight));
    // A break before the first letter or after the last is no break, so with limits of 0 a click
    // at either end clears the selection.
    if (position >= length || position <= 0)
        position = -1;
    selected_ = position;
    Invalidate();
    if (OnSelect)
        OnSelect(this);
}

// Picks the last entry of Suggestions within the limits, which is the rightmost break as long as
// the list is ascending. If there is none, -1 clears the selection.
void THyphenationBox::SelectLastSuggestion() {
    const int length = static_cast<int>(word_.size());
    int chosen = -1;
    for (int p : Suggestions)
        if (p >= KeepLeft && p <= length - KeepRight)
            chosen = p;
    Select(chosen);
}

// Gives the index of the boundary nearest to x, or -1 if x is more than 4 pixels outside the text.
// Halfway between two boundaries the left one wins, since a later one has to be strictly nearer.
int THyphenationBox::BoundaryAt(int x) const {
    const int left = (Width() - textSize_.cx) / 2;
    int best = -1, bestDistance = 1 << 30;
    for (std::size_t i = 0; i < boundaries_.size(); ++i) {
        const int distance = std::abs(left + boundaries_[i] - x);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    if (boundaries_.empty() || x < left - 4 || x > left + textSize_.cx + 4)
        return -1;
    return best;
}

void THyphenationBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    const int boundary = BoundaryAt(x);
    // A click outside the word leaves the selection as it was.
    if (boundary >= 0)
        Select(boundary);
}

// Paints in layers, so the order matters: white ground, grey over the parts where no break is
// allowed, red lines at the suggestions, the letters, and last the selected break with its
// arrowheads.
void THyphenationBox::Paint(HDC dc) {
    (void)dc;
    TCanvas& canvas = Canvas;
    const RECT all{0, 0, Width(), Height()};
    const int left = (Width() - textSize_.cx) / 2;
    const int length = static_cast<int>(word_.size());
    // The clamp keeps the index valid when KeepLeft or KeepRight is larger than the word.
    auto xAt = [&](int boundary) { return left + boundaries_[static_cast<std::size_t>(std::clamp(boundary, 0, length))]; };
    canvas.Brush()->SetColor(clWhite);
    canvas.FillRect(all);
    canvas.Brush()->SetColor(kSilver);
    // xAt reads an entry even for boundary 0, so it must not be called while boundaries_ is empty.
    if (!boundaries_.empty()) {
        canvas.FillRect(RECT{2, 2, xAt(KeepLeft), Height() - 2});
        canvas.FillRect(RECT{xAt(length - KeepRight), 2, Width() - 2, Height() - 2});
    }
    RECT frame = all;
    DrawEdge(canvas.GetHandle(), &frame, EDGE_SUNKEN, BF_RECT);
    canvas.Pen()->SetColor(clRed);
    for (int p : Suggestions)
        if (p > 0 && p < length) {
            canvas.MoveTo(xAt(p), 3);
            canvas.LineTo(xAt(p), Height() - 3);
        }
    canvas.Font()->Assign(&Font);
    // With a clear brush the letters do not paint a background over the red lines.
    canvas.Brush()->SetStyle(bsClear);
    const int top = (Height() - textSize_.cy) / 2;
    for (int i = 0; i < length; ++i)
        canvas.TextOutW(xAt(i), top, std::u16string(1, word_[static_cast<std::size_t>(i)]));
    if (selected_ > 0 && selected_ < length) {
        const bool suggested = std::find(Suggestions.begin(), Suggestions.end(), selected_) != Suggestions.end();
        const TColor line = suggested ? clRed : kBlue;
        // One pixel left of the boundary, which is the space SetWord leaves after the letter.
        const int x = xAt(selected_) - 1;
        canvas.Pen()->SetColor(kBlue);
        // Draws two solid arrowheads pointing at each other. Row 0 is the one-pixel tip and row 4
        // the nine-pixel base, from x - 4 to x + 4; the + 1 is there because LineTo leaves out its
        // end point.
        for (int row = 0; row < 5; ++row) {
            canvas.MoveTo(x - row, 2 + 4 - row);
            canvas.LineTo(x + row + 1, 2 + 4 - row);
            canvas.MoveTo(x - row, Height() - 3 - 4 + row);
            canvas.LineTo(x + row + 1, Height() - 3 - 4 + row);
        }
        canvas.Pen()->SetColor(line);
        // Joins the two tips: the upper one is at y 6 and the lower one at Height() - 7.
        canvas.MoveTo(x, 7);
        canvas.LineTo(x, Height() - 7);
    }
}

// ---- THyphOptForm

void THyphOptForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    AutoBx = FindComponentAs<TCheckBox>(this, "AutoBx");
    CapsBx = FindComponentAs<TCheckBox>(this, "CapsBx");
    HyphZoneEdt = FindComponentAs<TUpDownEdit>(this, "HyphZoneEdt");
    HyphLimitEdt = FindComponentAs<TUpDownEdit>(this, "HyphLimitEdt");
    CustomizeBtn = FindComponentAs<TButton>(this, "CustomizeBtn");
    ManBtn = FindComponentAs<TButton>(this, "ManBtn");
    // Brings the manual button level with OK, which belongs to the button row and not to the
    // form's own fields.
    if (ButtonRow && ManBtn)
        if (TDlgButton* ok = ButtonRow->Button(dbOk))
            ManBtn->SetTop(ok->Top());
}

bool THyphOptForm::OkAccepted() { return HyphZoneEdt->Validate() && HyphLimitEdt->Validate(); }

// Returns 0 for OK, 2 if the user wants manual hyphenation next, and 1 if the dialog was cancelled
// or its fields were not found. settings is written only for 0 and 2.
int ShowHyphenationOptions(THyphenationSettings& settings, LANGID language) {
    RegisterHyphenationForms();
    std::unique_ptr<THyphOptForm> form(CreateForm<THyphOptForm>(nullptr));
    if (!form->AutoBx || !form->HyphZoneEdt || !form->HyphLimitEdt)
        return 1;
    form->Language = language;
    form->SetHelpTopic(37510);
    FillCaption(*form, language);
    form->AutoBx->SetChecked(settings.autoHyphenation != 0);
    form->CapsBx->SetChecked(settings.hyphenateCapitals != 0);
    TUpDownEdit& zone = *form->HyphZoneEdt;
    zone.SetTailString(std::string(GetUnitSuffix()));
    // The field counts in hundredths of the user's unit, so both limits are converted: in inches,
    // 144 twips become 10.
    zone.SetMin(TwipsToUnitHundredths(kMinZone));
    zone.SetMax(TwipsToUnitHundredths(kMaxZone));
    zone.SetValueTwips(std::clamp(settings.zone, kMinZone, kMaxZone));
    // A zone shown rounded to the unit keeps its twips unless the user changes the text.
    const std::string shownZone = zone.Text();
    TUpDownEdit& limit = *form->HyphLimitEdt;
    limit.SetMax(32767);
    limit.OnParseText = ParseNoLimit;
    // Shows 0 as "No limit". Change notification is off while the text is replaced, so that the
    // replacement does not set off the handler that makes it. The second test skips the work when
    // the words are already there.
    auto showNoLimit = [&limit](TObject*) {
        if (limit.TextToNumber(limit.Text()) == 0 && limit.Text() != kNoLimit) {
            limit.NotifyChange = 0;
            limit.SetText(kNoLimit);
            limit.NotifyChange = 1;
        }
    };
    limit.OnValChange = showNoLimit;
    limit.SetValue(std::clamp(settings.limit, 0, 32767));
    // Called once by hand so that a limit of 0 shows as words from the start.
    showNoLimit(nullptr);

    // Cancel restores the custom words as they were.
    TLangHyphData& data = GetHyphManager().GetLangData(language);
    // CustomizeHyphenation writes to data at its own OK, while this dialog is still open, so
    // cancelling here has to put back the lists and the changed flag together.
    const std::vector<std::string> keptWords = data.CustomWords, keptPatterns = data.CustomPatterns;
    const bool keptChanged = data.CustomChanged;
    form->CustomizeBtn->OnClick = [&](TObject*) {
        if (CustomizeHyphenation(data, u""))
            data.CustomChanged = true;
    };
    // Leaves the dialog by way of kManual. The fields are validated here because their values are
    // stored just as after OK. If automatic hyphenation is checked the user is asked first: an
    // answer other than 6 keeps the dialog open, and 6 switches the box off before closing.
    form->ManBtn->OnClick = [&](TObject*) {
        if (!form->HyphZoneEdt->Validate() || !form->HyphLimitEdt->Validate())
            return;
        if (form->AutoBx->Checked() &&
            ShowOptionalMessage(OptionalMessage(28).text, 3, 28) != 6)
            return;
        form->AutoBx->SetChecked(false);
        form->ModalResult = kManual;
    };
    const int result = form->RunModal();
    if (result != mrOk && result != kManual) {
        data.CustomWords = keptWords;
        data.CustomPatterns = keptPatterns;
        data.CustomChanged = keptChanged;
        return 1;
    }
    settings.autoHyphenation = form->AutoBx->Checked() ? 1 : 0;
    settings.hyphenateCapitals = form->CapsBx->Checked() ? 1 : 0;
    // In inches, 145 twips show as 0.10, which would read back as 144. Comparing the text with
    // what was first shown keeps the 145.
    if (zone.Text() == shownZone)
        settings.zone = std::clamp(settings.zone, kMinZone, kMaxZone);
    else if (auto value = zone.TextToNumber(zone.Text()))
        settings.zone = std::clamp(UnitHundredthsToTwips(*value), kMinZone, kMaxZone);
    // "No limit" comes back as 0 through ParseNoLimit. Text that gives no number leaves the old
    // limit.
    if (auto value = limit.TextToNumber(limit.Text()))
        settings.limit = *value;
    return result == kManual ? 2 : 0;
}

// ---- TCustomizeHyphForm

void TCustomizeHyphForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    PatternEdt = FindComponentAs<TEdit>(this, "PatternEdt");
    AddBtn = FindComponentAs<TButton>(this, "AddBtn");
    DelBtn = FindComponentAs<TButton>(this, "DelBtn");
    LoadBtn = FindComponentAs<TButton>(this, "LoadBtn");
    SaveBtn = FindComponentAs<TButton>(this, "SaveBtn");
    PatternLstBx = FindComponentAs<TListBox>(this, "PatternLstBx");
    if (!PatternEdt || !AddBtn || !DelBtn || !PatternLstBx)
        return;
    PatternEdt->OnChange = [this](TObject*) { Refresh(false); };
    // A click copies the row's pattern into the edit field, ready to be changed. Refresh(true)
    // then leaves the scroll position alone, as the clicked row is already in view.
    PatternLstBx->OnClick = [this](TObject*) {
        const int index = PatternLstBx->GetItemIndex();
        if (index >= 0)
            PatternEdt->SetTextW(PatternLstBx->Items.GetWide(index));
        Refresh(true);
    };
    AddBtn->OnClick = [this](TObject*) { Add(); };
    DelBtn->OnClick = [this](TObject*) { Delete(); };
    if (LoadBtn)
        LoadBtn->OnClick = [this](TObject*) { LoadFromFile(); };
    if (SaveBtn)
        SaveBtn->OnClick = [this](TObject*) { SaveToFile(); };
}

std::u16string TCustomizeHyphForm::Pattern() const { return NormalizeHyphenationPattern(PatternEdt->GetTextW()); }

// Brings the list selection and the buttons in line with the edit field. It selects the first word
// that begins with the typed letters, hyphens and case aside, so "hyp" finds "hy-phen"; without a
// match the selection stays. Row i of the list and Words[i] must be the same word.
void TCustomizeHyphForm::Refresh(bool fromList) {
    const std::u16string pattern = Pattern();
    const std::u16string word = LowerCaseW(WithoutHyphens(pattern));
    if (!word.empty())
        for (std::size_t i = 0; i < Words.size(); ++i)
            if (LowerCaseW(Words[i]).compare(0, word.size(), word) == 0) {
                if (PatternLstBx->GetItemIndex() != static_cast<int>(i)) {
                    PatternLstBx->SetItemIndex(static_cast<int>(i));
                    if (!fromList)
                        PatternLstBx->SetTopIndex(PatternLstBx->TopIndexFor(static_cast<int>(i)));
                }
                break;
            }
    const int selected = PatternLstBx->GetItemIndex();
    bool listed = false;
    // Here the hyphens and case do count: with "hy-phen" in the list, typing "hyp-hen" is a new
    // pattern and leaves the button enabled.
    for (int i = 0; i < PatternLstBx->Items.GetCount() && !listed; ++i)
        listed = PatternLstBx->Items.GetWide(i) == pattern;
    AddBtn->SetEnabled(!pattern.empty() && !listed);
    // The same letters as the selected row mean that Add would overwrite it, as with "hyp-hen"
    // over "hy-phen", so the button says so. Add makes the same test.
    const bool replaces = selected >= 0 && LowerCaseW(Words[static_cast<std::size_t>(selected)]) == word;
    AddBtn->SetText(replaces ? "&Replace" : "&Add");
    DelBtn->SetEnabled(selected >= 0);
}

// Replaces the selected row if it has the same letters, otherwise inserts a new one. Words and the
// list box change at the same index, which keeps them parallel.
void TCustomizeHyphForm::Add() {
    const std::u16string pattern = Pattern();
    if (pattern.empty())
        return;
    const std::u16string word = WithoutHyphens(pattern);
    const int selected = PatternLstBx->GetItemIndex();
    if (selected >= 0 && LowerCaseW(Words[static_cast<std::size_t>(selected)]) == LowerCaseW(word)) {
        // The row can stay where it is, because the words are equal in lower case and the order
        // depends on that alone.
        Words[static_cast<std::size_t>(selected)] = word;
        PatternLstBx->Items.Delete(selected);
        PatternLstBx->Items.InsertWide(selected, pattern);
        PatternLstBx->SetItemIndex(selected);
    } else {
        // The binary search counts on Words being in lower-case order; inserting at the place it
        // finds keeps that order.
        const auto at = std::lower_bound(Words.begin(), Words.end(), word, [](const auto& a, const auto& b) {
            return LowerCaseW(a) < LowerCaseW(b);
        });
        const int index = static_cast<int>(at - Words.begin());
        Words.insert(at, word);
        PatternLstBx->Items.InsertWide(index, pattern);
        PatternLstBx->SetItemIndex(index);
    }
    // Shows the normalized pattern. As it is now in the list, Refresh disables the Add button, and
    // OkAccepted has no reason to ask.
    PatternEdt->SetTextW(pattern);
    Refresh(false);
}

void TCustomizeHyphForm::Delete() {
    const int selected = PatternLstBx->GetItemIndex();
    if (selected < 0)
        return;
    Words.erase(Words.begin() + selected);
    PatternLstBx->Items.Delete(selected);
    const int count = PatternLstBx->Items.GetCount();
    // The row that moved up is selected next, or the new last one: deleting row 2 of 3 selects row
    // 1. When the list is empty this is -1 and the edit field is cleared.
    const int next = std::min(selected, count - 1);
    PatternLstBx->SetItemIndex(next);
    PatternEdt->SetTextW(next >= 0 ? PatternLstBx->Items.GetWide(next) : std::u16string());
    Refresh(true);
}

// Replaces the whole list with the file's patterns, one to a line in the language's code page.
// Cancelling, or a file that cannot be opened, leaves the list alone.
void TCustomizeHyphForm::LoadFromFile() {
    TOpenDialog dialog(this);
    dialog.Title = "Load Hyphenation Patterns";
    dialog.Filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
    if (!dialog.Execute())
        return;
    std::ifstream in(WideToUtf8(dialog.FileName), std::ios::binary);
    if (!in)
        return;
    // Word and pattern are sorted as pairs, so that Words and the rows filled from them stay
    // parallel. The file itself may be in any order.
    std::vector<std::pair<std::u16string, std::u16string>> items;
    for (std::string line; std::getline(in, line);) {
        // The file is opened in binary mode, so the "\r" of a "\r\n" line end is still there after
        // getline.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        const std::u16string pattern = NormalizeHyphenationPattern(AnsiToWideCP(line, CodePage));
        if (!pattern.empty())
            items.emplace_back(WithoutHyphens(pattern), pattern);
    }
    // A stable sort keeps the file's order among patterns of the same word.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return LowerCaseW(a.first) < LowerCaseW(b.first); });
    Words.clear();
    PatternLstBx->Items.Clear();
    for (auto& [word, pattern] : items) {
        Words.push_back(word);
        PatternLstBx->Items.AddWide(pattern);
    }
    PatternEdt->SetTextW(u"");
    Refresh(false);
}

// Writes the rows in the form LoadFromFile reads: one pattern to a line, in the same code page.
void TCustomizeHyphForm::SaveToFile() {
    TSaveDialog dialog(this);
    dialog.Title = "Save Hyphenation Patterns";
    dialog.Filter = "Text Files (*.txt)|*.txt";
    dialog.DefaultExt = "txt";
    dialog.Options |= OpenOptionBit(ofOverwritePrompt);
    std::u16string folder = dialog.InitialDir;
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    // Proposes the first free name: if "Hyphenation Patterns 1.txt" exists in the folder, number 2
    // is tried next.
    for (int n = 1;; ++n) {
        const std::u16string name = u"Hyphenation Patterns " + Utf8ToWide(std::to_string(n)) + u".txt";
        if (!FileExistsW(folder + name)) {
            dialog.FileName = name;
            break;
        }
    }
    if (!dialog.Execute())
        return;
    std::ofstream out(WideToUtf8(dialog.FileName), std::ios::binary);
    for (int i = 0; i < PatternLstBx->Items.GetCount(); ++i)
        out << WideToAnsiCP(PatternLstBx->Items.GetWide(i), CodePage) << "\r\n";
}

// An enabled Add button means that the edit field holds a pattern the list does not have, and
// closing would lose it. The dialog then closes only on answer 6.
bool TCustomizeHyphForm::OkAccepted() {
    if (!AddBtn->Enabled)
        return true;
    return ShowMessageBox(FormatWideText("Are you sure that you want to close this dialog without adding the \"%s\" "
                                         "pattern?",
                                         Pattern()),
                          3, 1 | 2) == 6;
}

// Edits a copy of the language's custom words in the form. data changes only after OK, when this
// returns true.
bool CustomizeHyphenation(TLangHyphData& data, const std::u16string& initialPattern) {
    RegisterHyphenationForms();
    std::unique_ptr<TCustomizeHyphForm> form(CreateForm<TCustomizeHyphForm>(nullptr));
    if (!form->PatternEdt || !form->PatternLstBx)
        return false;
    form->SetHelpTopic(37500);
    FillCaption(*form, data.Language);
    form->CodePage = CodePageOf(data.Language);
    for (std::size_t i = 0; i < data.CustomPatterns.size(); ++i) {
        const std::u16string pattern = AnsiToWideCP(data.CustomPatterns[i], form->CodePage);
        // Words and the rows are filled in step, since the form finds a row's word by its index.
        form->Words.push_back(WithoutHyphens(pattern));
        form->PatternLstBx->Items.AddWide(pattern);
    }
    form->PatternEdt->SetTextW(initialPattern);
    form->Refresh(false);
    if (form->RunModal() != mrOk)
        return false;
    std::vector<std::string> lines;
    for (int i = 0; i < form->PatternLstBx->Items.GetCount(); ++i)
        lines.push_back(WideToAnsiCP(form->PatternLstBx->Items.GetWide(i), form->CodePage));
    // Both custom lists are rebuilt from the hyphenated rows, so the plain words and their
    // patterns match again.
    data.SetCustomPatterns(lines);
    data.CustomChanged = true;
    return true;
}

// ---- TManualHyphForm

void TManualHyphForm::ResourcesRead() {
    TFormEx::ResourcesRead();
    Lbl1 = FindComponentAs<TLabel>(this, "Lbl1");
    Lbl2 = FindComponentAs<TLabel>(this, "Lbl2");
    YesBtn = FindComponentAs<TButton>(this, "YesBtn");
    NoBtn = FindComponentAs<TButton>(this, "NoBtn");
    CustomizeBtn = FindComponentAs<TButton>(this, "CustomizeBtn");
    CancelBtn = FindComponentAs<TButton>(this, "CancelBtn");
    // The word box is made in code, with the form as owner and parent, unlike the controls looked
    // up by name above.
    Box = new THyphenationBox(this);
    Box->SetName("HyphBox");
    Box->SetParent(this);
    Box->Font.Assign(&Font);
    Box->Font.SetSize(12);
    Box->Font.SetStyle(fsBold);
    Box->OnSelect = [this](TObject*) { SelectionChanged(); };
}

// Enter accepts the break if one is selected, and otherwise presses NoBtn.
void TManualHyphForm::SelectionChanged() {
    if (!YesBtn || !NoBtn)
        return;
    const bool selected = Box->Selected() >= 0;
    YesBtn->SetEnabled(selected);
    YesBtn->SetDefault(selected);
    NoBtn->SetDefault(!selected);
}

// Sizes the dialog around the word. It needs the text size from SetWord, and it runs again after
// the custom words change, because Lbl2 is shown only when there are suggestions.
void TManualHyphForm::Arrange() {
    if (!Lbl1 || !Lbl2 || !YesBtn || !NoBtn || !CustomizeBtn || !CancelBtn)
        return;
    const SIZE text = Box->TextSize();
    // The 8 extra pixels leave 4 on each side of the text, the same distance BoundaryAt still
    // accepts as a hit.
    const int boxWidth = text.cx + 8, boxHeight = text.cy + 8;
    const int margin = Lbl1->Left();
    // Adds up the 10 pixels at the right edge and each button with its gap of 6: four buttons of
    // 75 need 10 + 4 * 81 = 334.
    int buttonsWidth = 10;
    for (TButton* button : {CancelBtn, CustomizeBtn, NoBtn, YesBtn})
        buttonsWidth += button->Width() + 6;
    // ClientWidth() is among the candidates, so the dialog can grow here but not shrink.
    int width = std::max({ClientWidth(), boxWidth + 2 * margin, buttonsWidth + margin,
                          Lbl1->Left() + Lbl1->Width() + margin, Lbl2->Left() + Lbl2->Width() + margin});
    SetClientWidth(width);
    const int boxLeft = std::max(Lbl1->Left(), (width - boxWidth) / 2);
    const int boxTop = Lbl1->Top() + Lbl1->Height() + 10;
    Box->SetBounds(boxLeft, boxTop, boxWidth, boxHeight);
    int last = boxTop + boxHeight;
    Lbl2->SetVisible(!Box->Suggestions.empty());
    if (!Box->Suggestions.empty()) {
        Lbl2->SetTop(last + 10);
        last = Lbl2->Top() + Lbl2->Height();
    }
    const int buttonsTop = last + 20;
    int right = width - 10;
    // The buttons are placed from the right edge leftwards, so CancelBtn ends up rightmost.
    for (TButton* button : {CancelBtn, CustomizeBtn, NoBtn, YesBtn}) {
        button->SetBounds(right - button->Width(), buttonsTop, button->Width(), button->Height());
        right -= button->Width() + 6;
    }
    SetClientHeight(buttonsTop + CancelBtn->Height() + 10);
}

// Returns true if the user decided about this word, with position set to the break or to -1 for
// none. False means the dialog was closed in another way or could not be set up, and position is
// untouched. Note that keepRight comes before keepLeft; both are int, so swapped arguments would
// still compile.
bool AskManualHyphenation(const std::string& word, LANGID language, const std::vector<int>& suggestions,
                          int& position, int keepRight, int keepLeft) {
    RegisterHyphenationForms();
    std::unique_ptr<TManualHyphForm> form(CreateForm<TManualHyphForm>(nullptr));
    if (!form->Box || !form->CustomizeBtn)
        return false;
    form->SetHelpTopic(37520);
    FillCaption(*form, language);
    const UINT codePage = CodePageOf(language);
    THyphenationBox& box = *form->Box;
    // The limits, the word and the suggestions must be set before SelectLastSuggestion, which uses
    // all of them; Arrange needs the measured word.
    box.KeepLeft = keepLeft;
    box.KeepRight = keepRight;
    box.SetWord(AnsiToWideCP(word, codePage));
    box.Suggestions = suggestions;
    box.SelectLastSuggestion();
    form->Arrange();
    form->CustomizeBtn->OnClick = [&](TObject*) {
        std::string pattern = LowerHyphenationWord(word, language);
        // Goes from the last break to the first, so that an inserted hyphen does not shift the
        // positions still to come. "hyphenation" with breaks 2 and 6 becomes "hyphen-ation" and
        // then "hy-phen-ation".
        for (auto it = box.Suggestions.rbegin(); it != box.Suggestions.rend(); ++it)
            if (*it > 0 && *it < static_cast<int>(pattern.size()))
                pattern.insert(static_cast<std::size_t>(*it), 1, '-');
        TLangHyphData& data = GetHyphManager().GetLangData(language);
        if (!CustomizeHyphenation(data, AnsiToWideCP(pattern, codePage)))
            return;
        data.CustomChanged = true;
        // Asks for the word's breaks again, now with the edited custom words, and replaces the old
        // suggestions.
        data.GetBreakPoints(word, box.Suggestions);
        box.SelectLastSuggestion();
        form->Arrange();
        box.Invalidate();
    };
    // The first time low over the main window, raised a little above the line being hyphenated;
    // later with the left and bottom edges the dialog had when it last closed.
    if (manualPlaced) {
        form->EnsureWindow();  // the remembered bottom edge counts the frame
        form->FormFlags |= ffKeepPosition;
        // The top follows from the bottom edge: 700 with a height of 180 gives 520.
        form->SetBounds(manualLeft, manualBottom - form->Height(), form->Width(), form->Height());
    } else {
        PlaceAtMainWindowBottom(*form, 15);
    }
    const int result = form->RunModal();
    // The place is remembered however the dialog was closed.
    manualPlaced = true;
    manualLeft = form->Left();
    manualBottom = form->Top() + form->Height();
    if (result == kManual && box.Selected() >= 0) {
        position = box.Selected();
        return true;
    }
    // kManual without a selected place counts as leaving the word whole.
    if (result == kDontHyphenate || result == kManual) {
        position = -1;
        return true;
    }
    return false;
}

namespace {

// The editing layer's manual walk asks through this for each word.
class TProgramManualHyphenation : public editing::ManualHyphenationDialog {
public:
    // Turns the request's lowest and highest break positions into counts of letters to keep: with
    // 10 letters, lowest 2 and highest 7, keepLeft is 2 and keepRight 3. The language is that of
    // the running manual hyphenation, not one taken from the document.
    bool Ask(model::TDoc& document, const editing::ManualHyphenationRequest& request, int& position) override {
        const LANGID language = layout::ManualHyphenation().Language;
        (void)document;
        const std::string word = WideToAnsiCP(request.word, CodePageOf(language));
        const int length = static_cast<int>(word.size());
        const int keepLeft = std::max(0, request.lowest);
        const int keepRight = std::max(0, length - request.highest);
        return AskManualHyphenation(word, language, request.points, position, keepRight, keepLeft);
    }
};
// Has static lifetime, because the editing layer is given a plain pointer to it.
TProgramManualHyphenation g_manualDialog;

}  // namespace

// Works on a copy of the four values and writes them back only for results 0 and 2, so the
// caller's values survive a cancel.
int ProgramProofingPort::ShowHyphenationOptions(std::uint8_t& autoHyphenation, std::uint8_t& hyphenateCapitals,
                                                std::int32_t& hyphenationZone, std::int32_t& consecutiveLimit,
                                                std::uint16_t language) {
    THyphenationSettings settings{autoHyphenation, hyphenateCapitals, hyphenationZone, consecutiveLimit};
    const int result = proofing::ShowHyphenationOptions(settings, language);
    if (result == 0 || result == 2) {
        autoHyphenation = settings.autoHyphenation;
        hyphenateCapitals = settings.hyphenateCapitals;
        hyphenationZone = settings.zone;
        consecutiveLimit = settings.limit;
    }
    return result;
}

void InstallManualHyphenationDialog() { editing::SetManualHyphenationDialog(&g_manualDialog); }
void RemoveManualHyphenationDialog() { editing::SetManualHyphenationDialog(nullptr); }

}  // namespace proofing
