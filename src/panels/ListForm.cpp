/*
 * Runs the List dialog and the commands that apply, change or remove list formatting with it or
 * with the gallery presets. The dialog edits copies, one working list per kind; current_ points at
 * one of them, or is null for no list or the mixed value for several. A control's change goes
 * through ControlChange into the shown level, UpdateControls writes the level back into the
 * controls, and ready_ keeps the second from setting off the first. ShowListDialog needs the
 * components found before Start and takes the result after the modal run. The commands then hand
 * that result to the document as an operation.
 */
#include "panels/ListForm.h"

#include <algorithm>
#include <optional>

#include "commands/CommandPorts.h"
#include "editing/EditingEntry.h"
#include "editing/lists/ListFormatting.h"
#include "editing/lists/ListNumbering.h"
#include "files/ListGalleryResource.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/controls/ComCtrls.h"
#include "framework/Components.h"
#include "framework/forms/DlgButtons.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "framework/base/Units.h"
#include "framework/base/Utils.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/NumberStyles.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "panels/BulPicSize.h"
#include "panels/LevelText.h"
#include "panels/ListGallery.h"
#include "platform/Gdi.h"
#include "shell/mainwindow/FloatingWindows.h"
#include "shell/MessageBoxes.h"

namespace panels {

const TClass TListFormClass{"TListForm", &TStdDlgFormClass, &CreateComponent<TListForm>, {}, {}, {}};

namespace {

// In twips: 31680 / 1440 = 22 inches, the furthest a position field goes on either side of zero.
constexpr int kMaxPosition = 31680;
// Set as the help topic of the whole dialog, not just of the level-text editor.
constexpr int kLevelTextHelp = 15010;

// The gallery buttons: two columns, -1 an empty cell, -2 a new group.
struct GalleryButtonEntry {
    // Only values above 0 make a button, so the layout markers can leave caption and hint null.
    int command;
    const char16_t* caption;
    const char* hint;
};
// Read in order, left to right in two columns: the first empty cell pushes Load into the right
// column of row 0, New and Edit fill row 1, Delete and Default row 2, the arrows row 3, and the
// second empty cell puts Restore at the right of row 4.
constexpr GalleryButtonEntry kGalleryButtons[] = {
    {-1, nullptr, nullptr},
    {GalleryCommand::Load, u"Load", "Load highlighted list format"},
    {-2, nullptr, nullptr},
    {GalleryCommand::New, u"New...", "Add new list format"},
    {GalleryCommand::Edit, u"Edit...", "Edit highlighted list format"},
    {GalleryCommand::Delete, u"Delete", "Delete highlighted list format"},
    {GalleryCommand::SetDefault, u"Default", "Set highlighted list format as default"},
    {GalleryCommand::MoveLeft, u"\u25C4", "Move highlighted item left"},
    {GalleryCommand::MoveRight, u"\u25BA", "Move highlighted item right"},
    {-1, nullptr, nullptr},
    {GalleryCommand::Restore, u"Restore", "Restore default List Gallery"},
};

// The field's number while it is being typed, in the field's own unit. Text that is no number, or
// a number outside the limits, gives nothing, so ControlChange keeps the level's old value until
// the entry makes sense. The limits themselves are accepted.
std::optional<std::int32_t> Typed(TUpDownEdit* edit) {
    const std::optional<std::int32_t> value = edit->TextToNumber(WideToUtf8(edit->GetTextW()));
    if (!value || *value < edit->Min() || *value > edit->Max())
        return std::nullopt;
    return value;
}

// The list of the selected paragraphs: null for none, the mixed value for several lists or a
// mix of lists and unlisted text; level receives the cursor paragraph's level.
model::TAutoList* SelectionListOf(model::TDoc& document, int& level) {
    // Paragraph numbers of all selected ranges. A paragraph touched by two ranges is entered
    // twice, which does no harm because the loop below only compares lists.
    std::vector<int> paragraphs;
    if (document.HasSelection() && document.selection) {
        for (int i = 0; i < document.selection->Count(); ++i) {
            const model::DocRange range = document.selection->GetRange(i);
            for (int p = range.start.paragraph; p <= range.end.paragraph; ++p)
                paragraphs.push_back(p);
        }
    }
    // Without a selection, or with one that yields no paragraph, the cursor's paragraph stands for
    // it.
    if (paragraphs.empty())
        paragraphs.push_back(document.cursor.paragraph);
    // Null is a real finding here (the paragraph is in no list), so a separate flag has to tell
    // "nothing looked at yet" from "the first one is unlisted". List A followed by plain text
    // compares null with A and ends as mixed.
    model::TAutoList* found = nullptr;
    bool first = true;
    level = 0;
    for (int p : paragraphs) {
        if (p < 0 || p >= document.ParagraphCount())
            continue;
        const model::TPar& par = *document.Paragraph(p);
        model::TAutoList* list =
            model::ListFromHandle(static_cast<std::uint32_t>(model::GetParFormatAttr(par.format, model::ParAttr::List)));
        if (first) {
            found = list;
            // The level comes from the first paragraph gathered, which is the cursor's when
            // nothing is selected. A value outside the level range becomes 0, so callers can index
            // levels with it.
            const std::int32_t l = model::GetParFormatAttr(par.format, model::ParAttr::ListLevel);
            level = l >= 0 && l < model::kListLevelCount ? l : 0;
            first = false;
        } else if (list != found) {
            // The first difference settles the answer. The level of the first paragraph stays in
            // the out parameter.
            return MixedListValue();
        }
    }
    return found;
}

// Puts a list box of the given scroll bars in the place of the form's one.
TListBox* ReplaceListBox(TListBox* old, DWORD removedBars) {
    // The new box has the same owner and parent and takes over place, font, style, columns, tab
    // order and items. Event handlers are not carried over, so they have to be attached after the
    // swap, as ResourcesRead does.
    auto* box = new TBarsListBox(old->Owner(), removedBars);
    box->SetParent(old->Parent());
    box->SetBounds(old->Left(), old->Top(), old->Width(), old->Height());
    // The font the form was scaled to, also when it shrank to fit the screen.
    box->Font.Assign(&old->Font);
    box->SetStyle(old->Style());
    box->SetColumns(old->Columns());
    box->SetTabOrder(old->TabOrder());
    box->Items.Assign(&old->Items);
    // Comes last because the lines above read from the old box. Pointers to it are dead from here
    // on, so the caller must store the returned one.
    delete old;
    return box;
}

}  // namespace

void TBarsListBox::FillCreateParams(TCreateParams& params) {
    TListBox::FillCreateParams(params);
    // Has to follow the base call: clearing the scroll bar bits first would let the base class set
    // them again.
    params.Style &= ~removed_;
}

void TBarsListBox::ControlProc(TMessage& message) {
    TListBox::ControlProc(message);
    // The list box handles the message first; the event is an addition, not a replacement.
    if (message.Msg == CM_MOUSELEAVE && OnMouseLeave)
        OnMouseLeave(this);
}

// The full previews the dialog offers: of the preview box (metrics record 0) and of a gallery
// item (record item + 1) that do not fit their rectangles.
class ListFormPreviews : public THoverPreviewProvider {
public:
    // Keeps a reference to the form without owning it. The form owns this object and takes it off
    // the provider list in its destructor, so the reference holds for as long as it can be called.
    explicit ListFormPreviews(TListForm& form) : form_(form) {}
    HWND Control() const override { return form_.Handle(); }
    // Answers whether the picture under the screen point was cut off when last drawn. On true,
    // button is the top left of the corner square and item the rectangle of the full picture, both
    // in screen coordinates; on false neither is set.
    bool Offer(POINT screen, POINT& button, RECT& item) override {
        const int corner = ScaleForForm(&form_, 32);
        auto offer = [&](const RECT& box, const TListPreviewMetrics& metrics, int record) {
            if (!metrics.overflow)
                return false;
            button = POINT{box.right - corner, box.bottom - corner};
            // The full picture is laid so that its visible part covers the box exactly. With the
            // box top at 200, an offset of 30 and a height of 250 it runs from 170 to 420.
            item = RECT{box.left, box.top - metrics.offset, box.left + metrics.width, box.top - metrics.offset + metrics.height};
            record_ = record;
            return true;
        };
        if (form_.PreviewPntBx && !form_.metrics_.empty()) {
            const POINT origin = form_.PreviewPntBx->ClientToScreenPoint({0, 0});
            const RECT box{origin.x, origin.y, origin.x + form_.PreviewPntBx->Width(), origin.y + form_.PreviewPntBx->Height()};
            // Inside the preview box the answer is final; the gallery is not looked at any more.
            if (PtInRect(&box, screen))
                return offer(box, form_.metrics_[0], 0);
        }
        if (form_.LstBx && form_.LstBx->Visible && form_.LstBx->Handle()) {
            const POINT origin = form_.LstBx->ClientToScreenPoint({0, 0});
            const int item = form_.LstBx->ItemAtPos(POINT{screen.x - origin.x, screen.y - origin.y});
            // metrics_ grows as gallery items are drawn, so an item not yet drawn may have no
            // record. Item 2 uses record 3 and needs a size of at least 4.
            if (item >= 0 && static_cast<std::size_t>(item) + 1 < form_.metrics_.size()) {
                // ItemRect answers in the list box's own coordinates; adding the origin makes it
                // comparable with the screen point.
                RECT r = form_.LstBx->ItemRect(item);
                OffsetRect(&r, origin.x, origin.y);
                if (PtInRect(&r, screen))
                    return offer(r, form_.metrics_[static_cast<std::size_t>(item) + 1], item + 1);
            }
        }
        return false;
    }
    // Draws the picture that Offer named last. The preview box's picture is generated without
    // metrics, and so is a gallery item's, because the stored records describe the small pictures
    // and must survive this larger one. One pixel is left free on each side.
    void PaintPreview(HDC dc, const RECT& client) override {
        TCanvas canvas;
        canvas.SetHandle(dc);
        const RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
        if (record_ == 0) {
            const COLORREF page = model::ColorManager().ActivePalette().Color(model::cePageBackground);
            GenerateListPreview(form_.current_, form_.ValidList() && !form_.current_->singleLevel ? form_.currentLevel_ : kNoHighlightedLevel,
                                form_.target_, page, nullptr, form_.options_, 0, kRowsAsFit, inner, canvas);
        } else {
            form_.DrawGalleryItem(canvas, record_ - 1, nullptr, inner);
        }
        // The device context belongs to the caller, so the canvas lets go of it before it is
        // destroyed.
        canvas.SetHandle(nullptr);
    }

private:
    TListForm& form_;
    // 0 for the preview box, n for gallery item n - 1, the same numbering as metrics_.
    int record_ = 0;
};

TListForm::TListForm(TComponent* owner) : TStdDlgForm(owner) {}

// Both registrations made in Start refer to this form, so they have to be undone before its memory
// goes. The outer listener goes back in place, which lets a dialog underneath hear gallery changes
// again.
TListForm::~TListForm() {
    if (previews_)
        RemoveHoverPreviewProvider(previews_.get());
    // Tells whether Start ran. A form given up before that has no outer listener to restore and
    // must not overwrite the one in force.
    if (listening_)
        SetListGalleryCustomisedListener(std::move(outerListener_));
}

// Looks up the components by name, then builds what the form resource does not hold: the
// level-text editor, the gallery buttons and the handlers. Nothing here depends on the list to be
// edited; that is the work of Start.
void TListForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    TabCtrl1 = FindComponentAs<TTabControl>(this, "TabCtrl1");
    TabCtrl2 = FindComponentAs<TTabControl>(this, "TabCtrl2");
    LvlPanel = FindComponentAs<TPanel>(this, "LvlPanel");
    LvlTypePanel = FindComponentAs<TPanel>(this, "LvlTypePanel");
    BulPanel = FindComponentAs<TPanel>(this, "BulPanel");
    NumPanel = FindComponentAs<TPanel>(this, "NumPanel");
    NoListPanel = FindComponentAs<TPanel>(this, "NoListPanel");
    LvlLstBx = FindComponentAs<TListBox>(this, "LvlLstBx");
    BulLvlRadBtn = FindComponentAs<TRadioButton>(this, "BulLvlRadBtn");
    NumLvlRadBtn = FindComponentAs<TRadioButton>(this, "NumLvlRadBtn");
    BulPntBx = FindComponentAs<TPaintBox>(this, "BulPntBx");
    PreviewPntBx = FindComponentAs<TPaintBox>(this, "PreviewPntBx");
    SymbolBtn = FindComponentAs<TButton>(this, "SymbolBtn");
    BulFntBtn = FindComponentAs<TButton>(this, "BulFntBtn");
    PictureBtn = FindComponentAs<TButton>(this, "PictureBtn");
    BulPicSizeBtn = FindComponentAs<TButton>(this, "BulPicSizeBtn");
    NumFntBtn = FindComponentAs<TButton>(this, "NumFntBtn");
    FollowBulCmbBx = FindComponentAs<TComboBox>(this, "FollowBulCmbBx");
    FollowNumCmbBx = FindComponentAs<TComboBox>(this, "FollowNumCmbBx");
    NumStyleCmbBx = FindComponentAs<TComboBox>(this, "NumStyleCmbBx");
    PrevLvlNumCmbBx = FindComponentAs<TComboBox>(this, "PrevLvlNumCmbBx");
    NumAlignCmbBx = FindComponentAs<TComboBox>(this, "NumAlignCmbBx");
    ApplyCmbBx = FindComponentAs<TComboBox>(this, "ApplyCmbBx");
    IndentBulUpDnEdt = FindComponentAs<TUpDownEdit>(this, "IndentBulUpDnEdt");
    IndentTextUpDnEdt = FindComponentAs<TUpDownEdit>(this, "IndentTextUpDnEdt");
    StartAtUpDnEdt = FindComponentAs<TUpDownEdit>(this, "StartAtUpDnEdt");
    NumAlignUpDnEdt = FindComponentAs<TUpDownEdit>(this, "NumAlignUpDnEdt");
    IndentParTextUpDnEdt = FindComponentAs<TUpDownEdit>(this, "IndentParTextUpDnEdt");
    RestartChkBx = FindComponentAs<TCheckBox>(this, "RestartChkBx");
    LegalNumChkBx = FindComponentAs<TCheckBox>(this, "LegalNumChkBx");
    // The names count from 1 and the array from 0: NoListLbl1 goes to index 0.
    for (int i = 0; i < 4; ++i)
        NoListLbls[static_cast<std::size_t>(i)] = FindComponentAs<TLabel>(this, "NoListLbl" + std::to_string(i + 1));
    ApplyLbl = FindComponentAs<TLabel>(this, "ApplyLbl");
    StyleHintLbl = FindComponentAs<TLabel>(this, "StyleHintLbl");
    LvlTxtLbl = FindComponentAs<TLabel>(this, "LvlTxtLbl");
    PrevLvlNumLbl = FindComponentAs<TLabel>(this, "PrevLvlNumLbl");
    LstBx = FindComponentAs<TListBox>(this, "LstBx");
    // The swaps come before any handler, height or pointer to these boxes is used further down,
    // since the old boxes are deleted.
    if (LvlLstBx)
        LvlLstBx = ReplaceListBox(LvlLstBx, WS_HSCROLL | WS_VSCROLL);
    if (LstBx)
        LstBx = ReplaceListBox(LstBx, WS_VSCROLL);
    AddToGalleryBtn = FindComponentAs<TButton>(this, "AddToGalleryBtn");
    // Leaving here means LevelEdit is not created. ShowListDialog tests for it and gives up before
    // Start would use the controls.
    if (!TabCtrl1 || !TabCtrl2 || !NumPanel || !BulPanel || !LstBx || !NumStyleCmbBx || !StartAtUpDnEdt ||
        !PrevLvlNumCmbBx || !LvlTxtLbl)
        return;

    // The position fields in the measurement unit.
    for (TUpDownEdit* edit : {IndentBulUpDnEdt, IndentTextUpDnEdt, NumAlignUpDnEdt, IndentParTextUpDnEdt}) {
        edit->SetTailString(std::string(GetUnitSuffix()));
        // Limits, shown values and typed values of these fields are all in hundredths of the
        // measurement unit; the levels hold twips. In inches the limits are -2200 and 2200.
        edit->SetMin(TwipsToUnitHundredths(-kMaxPosition));
        edit->SetMax(TwipsToUnitHundredths(kMaxPosition));
    }
    // The lower limit depends on the number style, so UpdateControls sets it for the level shown.
    StartAtUpDnEdt->SetMax(32767);

    // The level-text editor, where "Insert level number" stood in the tab order.
    LevelEdit = new TLevelTextEdit(this);
    LevelEdit->SetParent(NumPanel);
    LevelEdit->SetBounds(ScaleForForm(this, 105), ScaleForForm(this, 54), ScaleForForm(this, 150),
                         ScaleForForm(this, 21));
    LevelEdit->SetTabOrder(PrevLvlNumCmbBx->TabOrder());
    // Asked at drawing time, so the chips follow current_ and the shown level without being told
    // of a switch.
    LevelEdit->PlaceholderDisplay = [this](int placeholder, COLORREF& colour) {
        return GetPlaceholderDisplay(placeholder, colour);
    };
    LevelEdit->OnTextChange = [this](TObject* sender) { ControlChange(sender); };
    LvlTxtLbl->SetFocusControl(LevelEdit);

    PrevLvlNumCmbBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) {
        HDC dc = PrevLvlNumCmbBx->Canvas.GetHandle();
        HBRUSH brush = CreateSolidBrush(LevelPlaceholderColor(index));
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
        // With nothing chosen the closed box is drawn with index -1: it gets its fill but there is
        // no text to fetch. ControlChange puts the box into that state after each insertion.
        if (index < 0 || index >= PrevLvlNumCmbBx->Items.Count())
            return;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        const std::u16string text = PrevLvlNumCmbBx->Items.GetWide(index);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        // Centres the text vertically: a row 20 high and text 14 high leave (20 - 14) / 2 = 3
        // pixels above it.
        TextOutW(dc, rect.left + 2, rect.top + (rect.bottom - rect.top - size.cy) / 2, text.c_str(),
                 static_cast<int>(text.size()));
    };

    // Every level control reports to ControlChange.
    auto change = [this](TObject* sender) { ControlChange(sender); };
    for (TComboBox* box : {FollowBulCmbBx, FollowNumCmbBx, NumStyleCmbBx, PrevLvlNumCmbBx, NumAlignCmbBx})
        box->OnChange = change;
    for (TUpDownEdit* edit : {IndentBulUpDnEdt, IndentTextUpDnEdt, StartAtUpDnEdt, NumAlignUpDnEdt, IndentParTextUpDnEdt})
        edit->OnChange = change;
    LvlLstBx->OnClick = change;
    BulLvlRadBtn->OnClick = change;
    NumLvlRadBtn->OnClick = change;
    RestartChkBx->OnClick = change;
    LegalNumChkBx->OnClick = change;
    TabCtrl1->OnChange = [this](TObject*) { TabChange(); };
    PreviewPntBx->OnPaint = [this](TObject*) { PaintPreview(); };
    BulPntBx->OnPaint = [this](TObject*) { PaintBullet(); };
    SymbolBtn->OnClick = [this](TObject*) { ChooseSymbolBullet(); };
    BulFntBtn->OnClick = [this](TObject*) { ChooseFont(); };
    NumFntBtn->OnClick = [this](TObject*) { ChooseFont(); };
    PictureBtn->OnClick = [this](TObject*) { ChoosePictureBullet(); };
    BulPicSizeBtn->OnClick = [this](TObject*) { PictureSize(); };
    AddToGalleryBtn->OnClick = [this](TObject*) { ExecuteGalleryCommand(GalleryCommand::Add); };
    AddToGalleryBtn->Hint = "Add to List Gallery";

    // The gallery: one row of four previews as tall as the preview box, scrolling sideways.
    LstBx->SetItemHeight(PreviewPntBx->Height());
    LstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT state) {
        // Record 0 belongs to the preview box, so item 3 needs a size of 5. The resize must come
        // before the address of a record is taken below, because growing the vector moves its
        // elements.
        if (metrics_.size() < static_cast<std::size_t>(index) + 2)
            metrics_.resize(static_cast<std::size_t>(index) + 2);
        TCanvas& canvas = LstBx->Canvas;
        DrawGalleryItem(canvas, index, &metrics_[static_cast<std::size_t>(index) + 1], rect);
        metrics_[static_cast<std::size_t>(index) + 1].itemIndex = index;
        // The frame is drawn in the window colour when the item is not selected, which wipes out
        // the highlight left from before. The two insets together make it two pixels thick.
        const COLORREF frame = (state & ODS_SELECTED) ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW);
        canvas.Brush()->SetColor(static_cast<TColor>(frame));
        for (int inset : {1, 2})
            canvas.FrameRect(RECT{rect.left + inset, rect.top + inset, rect.right - inset, rect.bottom - inset});
        // The separating line. Its right side is pushed one pixel outwards onto the left line of
        // the next item, so that neighbours share one line; the last item has no neighbour and
        // keeps its line inside.
        if (!(state & ODS_FOCUS)) {
            canvas.Brush()->SetColor(static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));
            const bool last = index == LstBx->Items.Count() - 1;
            canvas.FrameRect(RECT{rect.left, rect.top, rect.right + (last ? 0 : 1), rect.bottom});
        }
    };
    LstBx->OnClick = [this](TObject*) { UpdateGalleryButtons(); };
    // A double click loads a preset on the gallery tab and ties the style to the list on the
    // style-controlled tab.
    LstBx->OnDblClick = [this](TObject*) {
        // ExecuteGalleryCommand tests the command again, so a double click with nothing selected
        // does nothing.
        ExecuteGalleryCommand(LowerTab() == 1 ? GalleryCommand::Associate : GalleryCommand::Load);
    };
    const int cell = ScaleForForm(this, 56), gap = ScaleForForm(this, 4), height = ScaleForForm(this, 23);
    int column = 0, row = 0;
    for (const GalleryButtonEntry& entry : kGalleryButtons) {
        // A new group starts on a fresh row; with the column already at 0 there is no half-filled
        // row to close.
        if (entry.command == -2) {
            if (column != 0) {
                column = 0;
                ++row;
            }
            row += 0;
            continue;
        }
        if (entry.command > 0) {
            // The tab control owns the buttons; GalleryButtons just refers to them, for enabling,
            // hints and showing.
            auto* button = new TButton(TabCtrl2);
            button->SetParent(TabCtrl2);
            button->SetTextW(entry.caption);
            button->Hint = entry.hint;
            // Rows from 1 on are pushed down by one more gap, which sets Load apart from the rest.
            // Before scaling, the tops are 0, then 27 + 4 = 31, then 54 + 4 = 58 below the top of
            // the list box.
            button->SetBounds(LstBx->Left() + LstBx->Width() + gap + column * (cell + gap),
                              LstBx->Top() + row * (height + gap) + (row >= 1 ? gap : 0), cell, height);
            // The handler outlives the loop, so it captures its own copy of the number.
            const int command = entry.command;
            button->OnClick = [this, command](TObject*) { ExecuteGalleryCommand(command); };
            GalleryButtons.emplace_back(command, button);
        }
        // An empty cell takes up a column just as a button does.
        if (++column == 2) {
            column = 0;
            ++row;
        }
    }
    // The style-controlled formats' two commands, shown on their tab.
    const std::pair<int, const char16_t*> styleButtons[] = {{GalleryCommand::Associate, u"Associate"},
                                                           {GalleryCommand::Dissociate, u"Dissociate"}};
    // These two lie over the place of the gallery buttons, as wide as two cells and the gap
    // between them, and start hidden. RefillGallery shows one set or the other, depending on the
    // lower tab.
    for (std::size_t i = 0; i < std::size(styleButtons); ++i) {
        auto* button = new TButton(TabCtrl2);
        button->SetParent(TabCtrl2);
        button->SetTextW(styleButtons[i].second);
        button->SetBounds(LstBx->Left() + LstBx->Width() + gap, LstBx->Top() + static_cast<int>(i) * (height + gap),
                          2 * cell + gap, height);
        button->SetVisible(false);
        const int command = styleButtons[i].first;
        button->OnClick = [this, command](TObject*) { ExecuteGalleryCommand(command); };
        StyleButtons.emplace_back(command, button);
    }
    TabCtrl2->OnChange = [this](TObject*) { LowerTabChange(); };
}

// Turns twips into the field's hundredths; ControlChange makes the opposite conversion when the
// user types.
void TListForm::SetPositionField(TUpDownEdit* edit, std::int32_t twips) { edit->SetValue(TwipsToUnitHundredths(twips)); }

// Replaces the working list of one kind with a copy of the source. The old copy is freed, so a
// current_ that pointed at it is dead until the caller sets it again, as the callers do right
// after. With copyPictures the target document is passed along for the pictures, as needed for
// presets that live in the gallery.
void TListForm::MakeWorkingList(int kind, const model::TAutoList& source, bool copyPictures) {
    auto list = std::make_unique<model::TAutoList>();
    if (copyPictures && target_)
        list->AssignWithPictures(source, *target_);
    else
        list->AssignLevels(source);
    // The number is set on its own, next to the copied levels, so the copy can be told by the same
    // list number as its source.
    list->listId = source.listId;
    working_[static_cast<std::size_t>(kind)] = std::move(list);
}

// Remembers the levels of an outline list as what the Bullet and Number buttons bring back. Each
// level overwrites the alternate of its own type and leaves the other: a bulleted third level
// replaces bulletAlternates_[2], while numberAlternates_[2] keeps its earlier content. Simple
// lists have no such buttons and are passed over.
void TListForm::FillAlternates(const model::TAutoList& list) {
    if (list.singleLevel)
        return;
    for (int i = 0; i < model::kListLevelCount; ++i) {
        if (list.IsLevelBulleted(i))
            bulletAlternates_[static_cast<std::size_t>(i)] = list.levels[i];
        else
            numberAlternates_[static_cast<std::size_t>(i)] = list.levels[i];
    }
}

// Prepares the form for one run and has to come once, after the components are found and before
// RunModal: it adds entries to the combo boxes without clearing them, so a second call would
// double them. The order inside matters too: flags and heights, working lists, tied list,
// alternates, tabs, and UpdateControls last, when everything it reads is set.
void TListForm::Start(model::TAutoList* list, int level, model::TDoc& document, unsigned flags,
                      const TGenerateListPreviewOptions& options) {
    // The default presets read further down come from the gallery, so it has to be loaded first.
    LoadListGallery();
    target_ = &document;
    flags_ = flags;
    options_ = options;
    // Setting a listener returns the one in force, which is kept and called from inside the new
    // one. The member is read when a change happens, not when the lambda is made, so assigning it
    // afterwards is in order.
    outerListener_ = SetListGalleryCustomisedListener([this] {
        CloseButtonReadsClose();
        // The dialog this one runs inside hears it too: its Cancel cannot undo the change either.
        if (outerListener_)
            outerListener_();
    });
    listening_ = true;
    previews_ = std::make_unique<ListFormPreviews>(*this);
    AddHoverPreviewProvider(previews_.get());
    // A level out of range is moved to the nearest valid one, since it indexes the levels and
    // alternates later.
    initialLevel_ = currentLevel_ = std::clamp(level, 0, model::kListLevelCount - 1);
    // "Apply changes to" makes sense for one known list. Dropping the flag here also protects the
    // code below, which reads *list whenever applyShown_ is set.
    if (!list || list == MixedListValue())
        flags_ &= ~ListDialogFlag::ApplyTo;

    // The style-controlled formats belong to the style dialogs: without them the tab goes.
    // The lower half is cut off without the gallery.
    const int buttonRow = ScaleForForm(this, 40);
    if (flags_ & ListDialogFlag::Gallery) {
        const int rowHeight = PreviewPntBx->Height();
        // One whole item plus the horizontal scroll bar and both borders; anything less would cut
        // the previews or bring them under the bar.
        const int listHeight = rowHeight + GetSystemMetrics(SM_CYHSCROLL) + 2 * GetSystemMetrics(SM_CYEDGE);
        LstBx->SetBounds(LstBx->Left(), LstBx->Top(), LstBx->Width(), listHeight);
        TabCtrl2->SetBounds(TabCtrl2->Left(), TabCtrl2->Top(), TabCtrl2->Width(),
                            LstBx->Top() + listHeight + ScaleForForm(this, 8));
        SetClientHeight(TabCtrl2->Top() + TabCtrl2->Height() + buttonRow);
    } else {
        TabCtrl2->SetVisible(false);
        SetClientHeight(TabCtrl1->Top() + TabCtrl1->Height() + buttonRow);
    }
    if (ButtonRow)
        ButtonRow->CreateButtons();

    // Working lists: the current list for its own kind, the default presets for the others.
    const bool valid = list && list != MixedListValue();
    // All kinds get a list at the start, so that TabChange can switch to any tab and find
    // something to edit there.
    for (int kind = 0; kind < kListKindCount; ++kind) {
        if (valid && list->GetListKind() == kind)
            MakeWorkingList(kind, *list, false);
        else
            MakeWorkingList(kind, DefaultGalleryList(kind), true);
    }
    // Without a single list this stays null or the mixed value. UpdateControls tells the two apart
    // for the message it shows.
    current_ = valid ? WorkingList(list->GetListKind()) : list;

    // The lists other styles of the edited style's list use, each once; the style's own list
    // among them is the one it is tied to.
    if (options_.style && options_.style->owner && !options_.associatedList) {
        // Reads the lists through the styles rather than from the document, so a list that just
        // paragraphs use does not appear on the tab.
        const model::TStyleList& styles = *options_.style->owner;
        const std::uint32_t own =
            static_cast<std::uint32_t>(model::GetParFormatAttr(options_.style->parFormat, model::ParAttr::List));
        for (int i = 0; i < styles.Count(); ++i) {
            // The edited style is skipped by index or by address, whichever of the two the caller
            // supplied.
            if (i == options_.styleIndex || &styles[i] == options_.style)
                continue;
            const std::int32_t handle = model::GetParFormatAttr(styles[i].parFormat, model::ParAttr::List);
            model::TAutoList* used = handle == 0 || handle == model::kMixed
                                         ? nullptr
                                         : model::ListFromHandle(static_cast<std::uint32_t>(handle));
            // Several styles may share a list, for instance one per outline level; the search
            // keeps it to one item.
            if (used && std::find(styleLists_.begin(), styleLists_.end(), used) == styleLists_.end())
                styleLists_.push_back(used);
        }
        // As the edited style was skipped above, its list is found here when at least one other
        // style uses it too. Otherwise associated_ stays null and the list is edited as the
        // style's own.
        for (model::TAutoList* used : styleLists_)
            if (own && used->Handle() == own)
                associated_ = used;
    } else if (options_.associatedList) {
        // A tied list handed in by the caller takes the place of the search. styleLists_ then
        // stays empty, so the style tab is not added.
        associated_ = options_.associatedList;
    }
    if (!styleLists_.empty() && (flags_ & ListDialogFlag::Gallery)) {
        TabCtrl2->Tabs.AddWide(u"   Style-controlled list formats  ");
        if (associated_) {
            TabCtrl2->SetTabIndex(1);
            // Edits show on the tied list's own item at once: the dialog edits a copy of it.
            const int kind = associated_->GetListKind();
            MakeWorkingList(kind, *associated_, false);
            current_ = WorkingList(kind);
        }
    }

    // Alternates: the levels of the built-in outline presets 65552 (bullets) and 65551 (all
    // arabic), then the current outline list's own levels.
    if (std::unique_ptr<model::TDoc> builtIn = files::OpenBuiltInListGallery()) {
        for (const auto& preset : builtIn->lists) {
            if (preset->listId != 65552 && preset->listId != 65551)
                continue;
            // A reference, so the loop below writes straight into the chosen member array.
            auto& alternates = preset->listId == 65552 ? bulletAlternates_ : numberAlternates_;
            for (int i = 0; i < model::kListLevelCount; ++i)
                alternates[static_cast<std::size_t>(i)] = preset->levels[i];
        }
    }
    // Comes after the presets, so that the list's own levels win over the built-in ones.
    if (valid)
        FillAlternates(*list);

    // Only the tab of the list's own kind when editing a format.
    if ((flags_ & ListDialogFlag::EditFormat) && valid) {
        const int kind = list->GetListKind();
        const std::u16string kept = TabCtrl1->Tabs.GetWide(kind);
        TabCtrl1->Tabs.Clear();
        // The kind travels with the tab as its object. With a single tab the index is 0 whatever
        // the kind, so TabChange must not take the index for the kind. The caption had to be read
        // before Clear.
        TabCtrl1->Tabs.AddObjectWide(kept, AsObject(kind));
    } else {
        // With all tabs present, index and kind are the same; the object is set all the same, so
        // TabChange needs one way of reading.
        for (int kind = 0; kind < TabCtrl1->Tabs.Count(); ++kind)
            TabCtrl1->Tabs.PutObject(kind, AsObject(kind));
    }

    // "Apply changes to:" beside the buttons.
    applyShown_ = (flags_ & ListDialogFlag::ApplyTo) != 0;
    ApplyLbl->SetVisible(applyShown_);
    ApplyCmbBx->SetVisible(applyShown_);
    if (applyShown_) {
        const int rowTop = ClientHeight() - buttonRow + ScaleForForm(this, 9);
        ApplyCmbBx->SetBounds(ApplyCmbBx->Left(), rowTop, ApplyCmbBx->Width(), ApplyCmbBx->Height());
        ApplyLbl->SetBounds(ApplyLbl->Left(), rowTop + ScaleForForm(this, 4), ApplyLbl->Width(), ApplyLbl->Height());
        const bool selection = document.HasSelection();
        ApplyCmbBx->Items.AddWide(selection ? u"selected paragraphs" : u"current paragraph");
        ApplyCmbBx->Items.AddWide(u"whole list");
        // The two locked cases: a list that a style uses can be applied to the paragraphs but not
        // changed as a whole, and with the whole list selected both choices would cover the same
        // paragraphs.
        if (editing::IsListUsedByStyle(document, *list)) {
            ApplyCmbBx->SetItemIndex(0);
            ApplyCmbBx->SetEnabled(false);
        } else if (editing::ListWhollySelected(document, *list, model::kMixed)) {
            ApplyCmbBx->SetItemIndex(1);
            ApplyCmbBx->SetEnabled(false);
        } else {
            // With a selection the proposal is the selected paragraphs (0), without one the whole
            // list (1).
            ApplyCmbBx->SetItemIndex(selection ? 0 : 1);
        }
    }

    // The number styles with the three word forms in the language of the text.
    const int paragraph = std::clamp(document.HasSelection() && document.selection
                                         ? document.selection->GetRange(0).start.paragraph
                                         : document.cursor.paragraph,
                                     0, std::max(0, document.ParagraphCount() - 1));
    // Samples for 1, 2 and 3 from the routine that formats numbers in the text. They are made for
    // the first selected paragraph or the cursor's, kept inside the document; for a document
    // without paragraphs the index is 0.
    auto words = [&](int style) {
        return editing::FormatNumberText(document, paragraph, 1, style) + u", " +
               editing::FormatNumberText(document, paragraph, 2, style) + u", " +
               editing::FormatNumberText(document, paragraph, 3, style) + u", ...";
    };
    // The first two places are fixed: ControlChange selects "(None)" as item 0 and arabic as item
    // 1. The other entries are found by the style number held as their object, so their order is
    // free.
    NumStyleCmbBx->Items.AddObjectWide(u"(None)", AsObject(255));
    NumStyleCmbBx->Items.AddObjectWide(u"1, 2, 3, ...", AsObject(0));
    NumStyleCmbBx->Items.AddObjectWide(u"I, II, III, ...", AsObject(1));
    NumStyleCmbBx->Items.AddObjectWide(u"i, ii, iii, ...", AsObject(2));
    NumStyleCmbBx->Items.AddObjectWide(u"A, B, C, ...", AsObject(3));
    NumStyleCmbBx->Items.AddObjectWide(u"a, b, c, ...", AsObject(4));
    for (int style : {5, 6, 7})
        NumStyleCmbBx->Items.AddObjectWide(words(style), AsObject(style));
    NumStyleCmbBx->Items.AddObjectWide(u"01, 02, 03, ...", AsObject(22));
    UpdateControls();
}

// Simple lists have one level, so 0 is used for them while currentLevel_ keeps the user's choice.
// Going from an outline to a simple tab and back therefore returns to the same level.
int TListForm::ShownLevel() const { return ValidList() && !current_->singleLevel ? currentLevel_ : 0; }

// Brings all controls in line with current_ and the shown level. ready_ is off meanwhile, because
// setting a control can report a change, and ControlChange would write half-updated fields back
// into the level.
void TListForm::UpdateControls() {
    ready_ = false;
    const bool valid = ValidList();
    const int kind = valid ? current_->GetListKind() : -1;
    const bool outline = kind == kOutlineList;
    const int L = ShownLevel();
    bool bulleted = false;
    if (valid) {
        model::TListLevel& level = current_->Level(L);
        bulleted = current_->IsLevelBulleted(L);
        LvlLstBx->SetItemIndex(currentLevel_);
        BulLvlRadBtn->SetChecked(bulleted);
        NumLvlRadBtn->SetChecked(!bulleted);
        if (!bulleted) {
            const int style = level.numberStyle;
            // Stays -1, an empty box, for a style that has no entry.
            int index = -1;
            for (int i = 0; i < NumStyleCmbBx->Items.Count(); ++i)
                if (OfObject(NumStyleCmbBx->Items.GetObject(i)) == style)
                    index = i;
            NumStyleCmbBx->SetItemIndex(index);
            NumStyleCmbBx->SetEnabled(current_->singleLevel || !level.legal);
            // Roman numerals, letters and words have no zero, so the limit goes in before the
            // value. The level itself is corrected as well: a start of 0 with style 1 becomes 1 in
            // the working list, not just in the field.
            const std::int32_t minimum = LevelStartMinimum(style);
            StartAtUpDnEdt->SetMin(minimum);
            StartAtUpDnEdt->SetNumberStyle(style == model::ListNumberStyle::None ? 0 : style);
            if (level.start < minimum)
                level.start = minimum;
            StartAtUpDnEdt->SetValue(level.start);
            StartAtUpDnEdt->SetEnabled(style != model::ListNumberStyle::None);
            // Character L is the level's own placeholder, so level 3 looks for character 2. The
            // caret is put before it, or at the start if the text has none.
            const std::size_t own = level.numberText.find(static_cast<char16_t>(L));
            LevelEdit->Tokens.SetText(level.numberText, own == std::u16string::npos ? 0 : static_cast<int>(own));
            LevelEdit->Font.Assign(&NumStyleCmbBx->Font);
            LevelEdit->Relayout(0);
            PrevLvlNumCmbBx->Items.Clear();
            // A level can show its own number and those of the levels above it: for level 3, L is
            // 2 and the entries are Level 1 to Level 3. The entry's index is thus the
            // placeholder's character code.
            for (int i = 1; i <= L + 1; ++i)
                PrevLvlNumCmbBx->Items.AddWide(u"Level " + Utf8ToWide(std::to_string(i)));
            FollowNumCmbBx->SetItemIndex(level.follower);
            RestartChkBx->SetChecked(level.noRestart == 0);
            LegalNumChkBx->SetChecked(level.legal != 0);
            // Higher alignment values are shown as the third entry; the level keeps its value
            // unless the user chooses another.
            NumAlignCmbBx->SetItemIndex(std::min<int>(level.alignment, 2));
            SetPositionField(IndentParTextUpDnEdt, LevelTextPosition(level));
            SetPositionField(NumAlignUpDnEdt, LevelNumberPosition(level));
        } else {
            BulPntBx->Invalidate();
            // A picture has a size but no font, a character bullet the reverse, so exactly one of
            // the two buttons is on.
            BulFntBtn->SetEnabled(level.pictureBullet == 0);
            BulPicSizeBtn->SetEnabled(level.pictureBullet != 0);
            FollowBulCmbBx->SetItemIndex(level.follower);
            SetPositionField(IndentTextUpDnEdt, LevelTextPosition(level));
            SetPositionField(IndentBulUpDnEdt, LevelNumberPosition(level));
        }
    } else {
        const bool style = options_.style != nullptr;
        for (int i = 0; i < 4; ++i) {
            // The four conditions exclude one another: no list, several lists, a style with no
            // other lists to tie it to, and a style that has some. At most one message is visible.
            const bool shown = (i == 0 && !style && !current_) || (i == 1 && !style && current_ == MixedListValue()) ||
                               (i == 2 && style && styleLists_.empty()) || (i == 3 && style && !styleLists_.empty());
            NoListLbls[static_cast<std::size_t>(i)]->SetVisible(shown);
        }
    }
    if (StyleHintLbl) {
        // Under the level panels, at the foot of the upper half.
        StyleHintLbl->SetParent(TabCtrl1);
        StyleHintLbl->SetBounds(ScaleForForm(this, 8),
                                TabCtrl1->Height() - StyleHintLbl->Height() - ScaleForForm(this, 5),
                                TabCtrl1->Width() - ScaleForForm(this, 16), StyleHintLbl->Height());
        StyleHintLbl->SetVisible(valid && outline && options_.style && !options_.associatedList);
    }
    LvlPanel->SetVisible(outline);
    LvlTypePanel->SetVisible(outline);
    PrevLvlNumLbl->SetVisible(outline);
    PrevLvlNumCmbBx->SetVisible(outline);
    LegalNumChkBx->SetVisible(outline);
    // Level 1 has no level above it after which its numbers could start again.
    RestartChkBx->SetVisible(outline && L >= 1);
    BulPanel->SetVisible(valid && bulleted);
    NumPanel->SetVisible(valid && !bulleted);
    NoListPanel->SetVisible(!valid);
    // Simple lists put the panels top left and the text editor under its label; outline lists
    // make room for the level list and put the editor on the label's row.
    const int px = outline ? ScaleForForm(this, 48) : ScaleForForm(this, 10);
    const int py = outline ? ScaleForForm(this, 50) : ScaleForForm(this, 35);
    for (TPanel* panel : {BulPanel, NumPanel})
        panel->SetBounds(px, py, panel->Width(), panel->Height());
    LevelEdit->SetBounds(ScaleForForm(this, 105), ScaleForForm(this, 54), ScaleForForm(this, 150), LevelEdit->Height());

    if (flags_ & ListDialogFlag::Gallery) {
        // Filling clears the items and so the scroll position. Loading a preset sets the flag to
        // keep the gallery as the user left it.
        if (!keepGalleryList_)
            RefillGallery();
        AddToGalleryBtn->SetVisible(valid);
    } else {
        AddToGalleryBtn->SetVisible(false);
    }
    // With the gallery, OK without a valid list is a real answer, namely "no list". Without it,
    // and outside format editing, OK needs a list to return.
    if (ButtonRow && ButtonRow->Button(dbOk))
        ButtonRow->Button(dbOk)->SetEnabled((flags_ & (ListDialogFlag::EditFormat | ListDialogFlag::Gallery)) || valid);
    // The tab of the kind (the only one in edit-format mode).
    if (flags_ & ListDialogFlag::EditFormat)
        TabCtrl1->SetTabIndex(0);
    else
        TabCtrl1->SetTabIndex(kind);
    PreviewPntBx->Invalidate();
    // Last of all, when no control is going to be set any more.
    ready_ = true;
}

// Switches to the working list of the tab's kind. Edits made on the tab being left stay in their
// own working list and are there again on return.
void TListForm::TabChange() {
    const int tab = TabCtrl1->TabIndex();
    if (tab < 0 || tab >= TabCtrl1->Tabs.Count())
        return;
    current_ = WorkingList(static_cast<int>(OfObject(TabCtrl1->Tabs.GetObject(tab))));
    UpdateControls();
}

// Sets the colour even without a valid list, so a chip is drawn with a defined colour and no text.
std::u16string TListForm::GetPlaceholderDisplay(int placeholder, COLORREF& colour) {
    colour = LevelPlaceholderColor(placeholder);
    if (!ValidList())
        return {};
    return ListPlaceholderSample(*current_, ShownLevel(), placeholder);
}

// Takes the change of one control, told apart by its sender, into the shown level. A change that
// affects other controls ends in UpdateControls; the rest just repaint, which leaves the text
// being typed alone. ready_ is off in between, so controls set from here do not come back in, and
// both ways out turn it on again.
void TListForm::ControlChange(TObject* sender) {
    if (!ready_)
        return;
    ready_ = false;
    bool full = false;
    if (sender == LvlLstBx) {
        // No selection gives -1, which is read as the first level.
        currentLevel_ = std::max(0, LvlLstBx->GetItemIndex());
        full = true;
    } else if ((sender == BulLvlRadBtn || sender == NumLvlRadBtn) && ValidList() && !current_->singleLevel) {
        const std::size_t L = static_cast<std::size_t>(currentLevel_);
        const bool toBullet = sender == BulLvlRadBtn;
        // A click on the type the level already has must not swap, or the alternate of the other
        // type would overwrite the level. In a real switch the present level is put aside first,
        // so that switching from numbers to bullets and back restores the numbering with its
        // edits.
        if (toBullet != current_->IsLevelBulleted(currentLevel_)) {
            if (toBullet) {
                numberAlternates_[L] = current_->levels[L];
                current_->levels[L] = bulletAlternates_[L];
            } else {
                bulletAlternates_[L] = current_->levels[L];
                current_->levels[L] = numberAlternates_[L];
            }
        }
        full = true;
    } else if (ValidList()) {
        const int L = ShownLevel();
        model::TListLevel& level = current_->Level(L);
        // The mixed value stands for "not set" and would spoil the sums of the position setters,
        // so it counts as 0 before they run.
        for (int attr : {model::ParAttr::FirstIndent, model::ParAttr::LeftIndent})
            if (model::GetParFormatAttr(level.parFormat, attr) == model::kMixed)
                model::SetParFormatAttr(level.parFormat, attr, 0);
        if (sender == FollowBulCmbBx || sender == FollowNumCmbBx) {
            level.follower = static_cast<std::uint8_t>(std::max(0, static_cast<TComboBox*>(sender)->GetItemIndex()));
        } else if (sender == IndentTextUpDnEdt || sender == IndentParTextUpDnEdt) {
            // An entry that is incomplete or out of range leaves the position as it was;
            // ValidateLevelFields deals with it on OK.
            if (const auto v = Typed(static_cast<TUpDownEdit*>(sender)))
                SetLevelTextPosition(level, UnitHundredthsToTwips(*v));
        } else if (sender == IndentBulUpDnEdt || sender == NumAlignUpDnEdt) {
            if (const auto v = Typed(static_cast<TUpDownEdit*>(sender)))
                SetLevelNumberPosition(level, UnitHundredthsToTwips(*v));
        } else if (sender == NumStyleCmbBx) {
            const int index = NumStyleCmbBx->GetItemIndex();
            if (index >= 0) {
                // The style may add the level's own placeholder to the text or take it out, so the
                // editor, the start field and its limit all need a refresh.
                SetLevelNumberStyle(level, L, static_cast<int>(OfObject(NumStyleCmbBx->Items.GetObject(index))));
                full = true;
            }
        } else if (sender == StartAtUpDnEdt) {
            if (const auto v = Typed(StartAtUpDnEdt)) {
                level.start = *v;
                full = true;
            }
        } else if (sender == LevelEdit) {
            LevelTextEdited(level, L, LevelEdit->Tokens.Text());
            // Losing the own placeholder has turned the numbering off. The two affected controls
            // are set by hand because a full update would reload the editor and move the caret
            // away from where the user is typing.
            if (level.numberStyle == model::ListNumberStyle::None) {
                NumStyleCmbBx->SetItemIndex(0);
                StartAtUpDnEdt->SetEnabled(false);
            }
        } else if (sender == PrevLvlNumCmbBx) {
            const int n = PrevLvlNumCmbBx->GetItemIndex();
            if (n >= 0) {
                // The index is the placeholder itself: "Level 2" is entry 1 and inserts character
                // 1.
                LevelEdit->Tokens.InsertPlaceholder(n);
                level.numberText = LevelEdit->Tokens.Text();
                // The reverse of the rule for deleted placeholders: putting the own one into an
                // unnumbered level turns arabic numbering on. Placeholders of higher levels leave
                // the style at none.
                if (level.numberText.find(static_cast<char16_t>(L)) != std::u16string::npos &&
                    level.numberStyle == model::ListNumberStyle::None) {
                    level.numberStyle = model::ListNumberStyle::Decimal;
                    NumStyleCmbBx->SetItemIndex(1);
                    StartAtUpDnEdt->SetEnabled(true);
                }
                LevelEdit->Relayout(LevelEdit->Tokens.firstVisible);
                // The box acts as a menu. Cleared, it can report the same level again, and the
                // focus goes to the editor so that typing continues behind the new chip.
                PrevLvlNumCmbBx->SetItemIndex(-1);
                if (LevelEdit->IsFocusable())
                    LevelEdit->TakeFocus();
            }
        } else if (sender == RestartChkBx) {
            // The box says "restart" and the field says the opposite, so checked is stored as 0.
            level.noRestart = RestartChkBx->Checked() ? 0 : 1;
        } else if (sender == LegalNumChkBx) {
            // Needs the full update because in outline lists this setting decides whether the
            // number style can be chosen.
            level.legal = LegalNumChkBx->Checked() ? 1 : 0;
            full = true;
        } else if (sender == NumAlignCmbBx) {
            level.alignment = static_cast<std::uint8_t>(std::max(0, NumAlignCmbBx->GetItemIndex()));
        }
    }
    if (full) {
        UpdateControls();
        return;
    }
    // A chip or a picture may look different now even though no other field changed.
    if (LevelEdit)
        LevelEdit->Invalidate();
    PreviewPntBx->Invalidate();
    BulPntBx->Invalidate();
    ready_ = true;
}

// Checks the fields of the panel in view, for OK and for adding to the gallery. The hidden panel
// may hold values of another level and is left out. It stops at the first field that fails;
// without a valid list there is nothing to check.
bool TListForm::ValidateLevelFields() {
    if (!ValidList())
        return true;
    if (current_->IsLevelBulleted(ShownLevel()))
        return IndentBulUpDnEdt->Validate() && IndentTextUpDnEdt->Validate();
    // The start field is off for the style "(None)", and its content then has no say.
    return (!StartAtUpDnEdt->Enabled || StartAtUpDnEdt->Validate()) && NumAlignUpDnEdt->Validate() &&
           IndentParTextUpDnEdt->Validate();
}

bool TListForm::OkAccepted() { return ValidateLevelFields(); }

void TListForm::PaintPreview() {
    TCanvas& canvas = PreviewPntBx->Canvas;
    const RECT box{0, 0, PreviewPntBx->Width(), PreviewPntBx->Height()};
    // Record 0 must exist before its address is passed on. Painting fills it each time, and
    // ListFormPreviews reads from it whether the picture was cut off.
    if (metrics_.empty())
        metrics_.resize(1);
    const COLORREF page = model::ColorManager().ActivePalette().Color(model::cePageBackground);
    // Only outline lists have a level to point out.
    GenerateListPreview(current_, ValidList() && !current_->singleLevel ? currentLevel_ : kNoHighlightedLevel, target_,
                        page, &metrics_[0], options_, 0, kRowsAsFit, box, canvas);
    canvas.Brush()->SetColor(static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)));
    canvas.FrameRect(box);
}

void TListForm::PaintBullet() {
    if (!ValidList())
        return;
    // The frame is drawn on the outermost pixel, so the bullet is kept one pixel inside it.
    TCanvas& canvas = BulPntBx->Canvas;
    const RECT box{1, 1, BulPntBx->Width() - 1, BulPntBx->Height() - 1};
    const COLORREF page = model::ColorManager().ActivePalette().Color(model::cePageBackground);
    GenerateListPreview(current_, ShownLevel(), target_, page, nullptr, options_, ListPreviewFlag::SingleBullet, 1, box,
                        canvas);
    canvas.Brush()->SetColor(static_cast<TColor>(GetSysColor(COLOR_WINDOWTEXT)));
    canvas.FrameRect(RECT{0, 0, BulPntBx->Width(), BulPntBx->Height()});
}

// The font dialog works on a copy of the character format, so cancelling leaves the level alone.
// The sample text has to be set before the dialog opens.
void TListForm::ChooseFont() {
    if (!ValidList())
        return;
    model::TListLevel& level = current_->Level(ShownLevel());
    model::CharFormat format = level.charFormat;
    commands::Dialogs().SetFontPreviewText(ListLevelSampleText(*current_, ShownLevel()));
    if (commands::Dialogs().ShowFontFormatDialog(format, 1 | 4, 9000)) {
        level.charFormat = format;
        UpdateControls();
    }
}

void TListForm::ChooseSymbolBullet() {
    if (ValidList() && ChooseBulletSymbol(current_->Level(ShownLevel())))
        UpdateControls();
}

void TListForm::ChoosePictureBullet() {
    if (ValidList() && target_ && ChooseBulletPicture(current_->Level(ShownLevel()), *target_))
        UpdateControls();
}

// No field of the form shows the picture's size, so repainting the two pictures is enough.
void TListForm::PictureSize() {
    if (!ValidList() || !target_)
        return;
    if (RunBulletPictureSizeDialog(*current_, ShownLevel(), *target_, options_, ListPreviewFlag::SingleBullet)) {
        PreviewPntBx->Invalidate();
        BulPntBx->Invalidate();
    }
}

// Called once the gallery has changed: the change stays whichever button ends the dialog, and the
// caption must not promise otherwise.
void TListForm::CloseButtonReadsClose() {
    if (ButtonRow && ButtonRow->Button(dbCancel))
        ButtonRow->Button(dbCancel)->SetTextW(u"Close");
}

// ---- The lower half

model::TAutoList* TListForm::GalleryItemList(int item) const {
    // Null means either an index out of range or the "no list" item. A caller that has to tell
    // them apart must look at the index, as the Load command does.
    if (item < 0 || item >= LstBx->Items.Count())
        return nullptr;
    return static_cast<model::TAutoList*>(LstBx->Items.GetObject(item));
}

// 1 is the tab of the style-controlled formats. While the control has a single tab the answer is
// 0, whatever the tab index says.
int TListForm::LowerTab() const { return TabCtrl2 && TabCtrl2->Tabs.Count() > 1 ? std::max(0, TabCtrl2->TabIndex()) : 0; }

// The selection goes first: RefillGallery tries to keep the selected index, and an index from one
// tab means a different list on the other.
void TListForm::LowerTabChange() {
    LstBx->SetItemIndex(-1);
    UpdateControls();
}

// Rebuilds the items for the lower tab and the kind of the current list. Items have no text, since
// they are drawn from the list held as their object; the box does not own those lists, so deleting
// or restoring gallery lists calls for the items to be corrected as well.
void TListForm::RefillGallery() {
    const int kept = LstBx->GetItemIndex();
    const bool styleTab = LowerTab() == 1;
    for (auto& [command, button] : GalleryButtons)
        button->SetVisible(!styleTab);
    for (auto& [command, button] : StyleButtons)
        button->SetVisible(styleTab);
    LstBx->Items.BeginUpdate();
    LstBx->Items.Clear();
    if (styleTab) {
        int selected = -1;
        for (model::TAutoList* used : styleLists_) {
            if (used == associated_)
                selected = LstBx->Items.Count();
            LstBx->Items.AddObjectWide(u"", used);
        }
        LstBx->Items.EndUpdate();
        // The tied list is selected if it is there, then the earlier index if it still exists,
        // else nothing.
        LstBx->SetItemIndex(selected >= 0 ? selected : kept < LstBx->Items.Count() ? kept : -1);
        UpdateGalleryButtons();
        return;
    }
    // This item stands first and moves all gallery lists up by one, which the offset f in the
    // command code makes good.
    if (flags_ & ListDialogFlag::NoListItem)
        LstBx->Items.AddObjectWide(u"", nullptr);
    // With a list in hand just the presets of its kind are offered, without one the whole gallery.
    // The insert and move commands have to follow the same distinction.
    if (ValidList()) {
        for (model::TAutoList* list : GalleryKindList(current_->GetListKind()))
            LstBx->Items.AddObjectWide(u"", list);
    } else {
        for (int i = 0; i < GalleryCount(); ++i)
            LstBx->Items.AddObjectWide(u"", &GalleryList(i));
    }
    LstBx->Items.EndUpdate();
    // An index beyond the new, shorter gallery is dropped and leaves nothing selected.
    if (kept >= 0 && kept < LstBx->Items.Count())
        LstBx->SetItemIndex(kept);
    UpdateGalleryButtons();
}

// Draws one item, for the box itself and for the large hover picture, which passes no metrics. The
// options are built afresh so that the names can differ from item to item without touching those
// of the form.
void TListForm::DrawGalleryItem(TCanvas& canvas, int item, TListPreviewMetrics* metrics, const RECT& rect) {
    model::TAutoList* list = GalleryItemList(item);
    const bool styleTab = LowerTab() == 1;
    // The tied list shows the edits at once.
    if (associated_ && ValidList() && list == associated_)
        list = current_;
    TGenerateListPreviewOptions options;
    options.list = options_.list;
    options.style = options_.style;
    options.styleIndex = options_.styleIndex;
    options.names = options_.names;
    options.hideNames = !styleTab;
    if (styleTab && options_.style && options_.style->owner) {
        // The styles tied to the item's list, each at its level.
        options.names.clear();
        // Taken from the item again, because list may by now be the working copy, while the styles
        // refer to the handle of the original.
        model::TAutoList* tied = GalleryItemList(item);
        const model::TStyleList& styles = *options_.style->owner;
        for (int i = 0; i < styles.Count(); ++i) {
            const std::int32_t handle = model::GetParFormatAttr(styles[i].parFormat, model::ParAttr::List);
            if (!tied || handle == 0 || handle == model::kMixed || static_cast<std::uint32_t>(handle) != tied->Handle())
                continue;
            const std::int32_t level = model::GetParFormatAttr(styles[i].parFormat, model::ParAttr::ListLevel);
            // A simple list, or a style with no definite level, places the name at the first
            // level.
            options.names.emplace_back(styles[i].displayName, tied->singleLevel || level == model::kMixed ? 0 : level);
        }
    }
    // The mark of the default preset belongs to the gallery; on the style tab the items are lists
    // of the document.
    const unsigned flags = !styleTab && list && IsDefaultGalleryList(*list) ? static_cast<unsigned>(ListPreviewFlag::DefaultMarker) : 0u;
    const COLORREF page = model::ColorManager().ActivePalette().Color(model::cePageBackground);
    GenerateListPreview(list, ValidList() && !current_->singleLevel ? currentLevel_ : kNoHighlightedLevel, target_, page,
                        metrics, options, flags, kRowsAsFit, rect, canvas);
}

// Decides for the buttons and again for ExecuteGalleryCommand. The cases there that use *list
// without testing it rely on the checks made here, so loosening one means adding a test there.
bool TListForm::IsGalleryCommandEnabled(int command) {
    const int s = LstBx->GetItemIndex();
    // 1 when the "no list" item is at the front. A preset's item index is its gallery position
    // plus this.
    const int f = (flags_ & ListDialogFlag::NoListItem) ? 1 : 0;
    model::TAutoList* list = GalleryItemList(s);
    const int t = LowerTab();
    if (command == GalleryCommand::Associate)
        return s >= 0 && list && list != associated_;
    if (command == GalleryCommand::Dissociate)
        return associated_ != nullptr;
    // On the style tab the selected item is not a gallery list, so commands that would change or
    // load a preset are refused.
    if (t != 0 && command != GalleryCommand::Restore)
        return false;
    switch (command) {
    case GalleryCommand::Add: return ValidList();
    case GalleryCommand::New: return true;
    case GalleryCommand::Load:
        if (s < 0)
            return false;
        // "No list" can be loaded if there is something to drop, which includes the mixed value.
        if (f && s == 0)
            return current_ != nullptr;
        // Loading a preset equal to the current list would change nothing, so it is refused.
        return s >= f && list && (!ValidList() || !model::ListsEqual(*list, *current_, 0));
    case GalleryCommand::Edit:
    case GalleryCommand::Delete: return s >= f && list;
    case GalleryCommand::MoveLeft:
    case GalleryCommand::MoveRight: {
        if (s < f || !list)
            return false;
        // A preset moves within its own kind. With the whole gallery shown, b is where the kind
        // starts: for f = 1, b = 3 and n = 4 it fills items 4 to 7, so left is allowed above 4 and
        // right below 7. With one kind shown, b is 0.
        const int b = ValidList() ? 0 : FirstGalleryIndexOfKind(list->GetListKind());
        const int n = static_cast<int>(GalleryKindList(list->GetListKind()).size());
        return command == GalleryCommand::MoveLeft ? s > b + f : s < b + n - 1 + f;
    }
    case GalleryCommand::SetDefault: return s >= f && list && !IsDefaultGalleryList(*list);
    case GalleryCommand::Restore: return ListGalleryCustomised();
    default: return false;
    }
}

// Has to run after any change of the selection, the items or the default preset, since the enabled
// states and the hints depend on all three.
void TListForm::UpdateGalleryButtons() {
    const std::u16string styleName = options_.style ? options_.style->displayName : std::u16string();
    for (auto& [command, button] : StyleButtons) {
        button->SetEnabled(IsGalleryCommandEnabled(command));
        button->Hint = WideToUtf8(command == GalleryCommand::Associate
                                      ? u"Associate style \"" + styleName + u"\" with highlighted list format"
                                      : u"Dissociate style \"" + styleName + u"\" from its associated list format");
    }
    for (auto& [command, button] : GalleryButtons) {
        button->SetEnabled(IsGalleryCommandEnabled(command));
        if (command == GalleryCommand::SetDefault) {
            const int s = LstBx->GetItemIndex();
            model::TAutoList* list = GalleryItemList(s);
            button->Hint = list ? "Set as default " + WideToUtf8(ListKindName(list->GetListKind())) + " list format"
                                : "Set highlighted list format as default";
        }
    }
    if (AddToGalleryBtn)
        AddToGalleryBtn->SetEnabled(ValidList());
}

// Runs a command for the selected item. The test at the start also covers calls that do not come
// from a button, such as a double click.
void TListForm::ExecuteGalleryCommand(int command) {
    if (!IsGalleryCommandEnabled(command))
        return;
    const int f = (flags_ & ListDialogFlag::NoListItem) ? 1 : 0;
    int s = LstBx->GetItemIndex();
    model::TAutoList* list = GalleryItemList(s);
    // Scrolls only if the item is outside the four in view: with item 2 leftmost, 2 to 5 are
    // visible and choosing 6 makes it the leftmost.
    auto select = [&](int item) {
        LstBx->SetItemIndex(item);
        if (item < LstBx->GetTopIndex() || item >= LstBx->GetTopIndex() + 4)
            LstBx->SetTopIndex(item);
        UpdateGalleryButtons();
    };
    switch (command) {
    case GalleryCommand::Add: {
        // The list is copied into the gallery as it stands, so fields with bad entries have to be
        // settled first.
        if (!ValidateLevelFields())
            return;
        const int found = FindGalleryList(*current_);
        // The equal preset is selected before the question, so the user can see which one is
        // meant. It may lie outside the shown kind; then the selection stays.
        if (found >= 0) {
            for (int i = 0; i < LstBx->Items.Count(); ++i)
                if (GalleryItemList(i) == &GalleryList(found))
                    select(i);
            if (ShowMessageBox("The List Gallery already contains a list with identical formatting. Adding this list "
                               "would create a duplicate entry in the List Gallery. Do you still want to add this "
                               "list to the List Gallery?",
                               3, 1 | 2) != 6)
                return;
        }
        model::TAutoList& added = AddToListGallery(*current_);
        // With one kind shown the new preset goes to the end. With the whole gallery shown it goes
        // to the end of its kind's part, moved by f for the "no list" item.
        int at = LstBx->Items.Count();
        if (!ValidList())
            at = f + GalleryInsertIndex(added.GetListKind());
        LstBx->Items.InsertObjectWide(std::min(at, LstBx->Items.Count()), u"", &added);
        select(std::min(at, LstBx->Items.Count() - 1));
        return;
    }
    case GalleryCommand::Load:
        // Drops the choice but not the working lists, so a click on an upper tab brings a list
        // back.
        if (f && s == 0) {
            current_ = nullptr;
            associated_ = nullptr;
        } else if (list) {
            // A tied list's item shows the current list: with one the gallery is drawn again.
            keepGalleryList_ = associated_ == nullptr;
            const int kind = list->GetListKind();
            // The preset itself stays untouched: edits go into the copy. This also discards
            // earlier edits of the working list of that kind.
            MakeWorkingList(kind, *list, true);
            current_ = WorkingList(kind);
            FillAlternates(*list);
        }
        UpdateControls();
        // Holds for this one update; left on, it would keep the gallery from following a later
        // change of tab.
        keepGalleryList_ = false;
        return;
    case GalleryCommand::New:
    case GalleryCommand::Edit: {
        const bool edit = command == GalleryCommand::Edit;
        // A new format starts from the default preset of the current kind, or from the simple
        // bulleted one if there is no list.
        const model::TAutoList& source =
            edit ? *list : DefaultGalleryList(ValidList() ? current_->GetListKind() : kSimpleBulletedList);
        model::TAutoList copy;
        copy.AssignLevels(source);
        std::unique_ptr<model::TAutoList> result;
        int level = currentLevel_;
        TGenerateListPreviewOptions options = options_;
        options.hideNames = true;
        options.useInitialLevel = true;
        // Editing, or adding while a list is shown, fixes the kind to one tab. With no list all
        // tabs stay and the user picks the kind. The gallery flag is left out in both cases, so
        // the inner dialog has no lower half and cannot open a further one.
        const unsigned flags = edit || ValidList() ? static_cast<unsigned>(ListDialogFlag::EditFormat) : 0u;
        if (!ShowListDialog(result, &copy, level, ListGalleryDocument(), edit ? u"Edit List Format" : u"New List Format",
                            nullptr, options, flags) ||
            !result)
            return;
        if (edit) {
            // The preset is replaced in place and its item keeps pointing at it, so drawing again
            // is enough.
            ReplaceGalleryList(*list, *result);
            LstBx->Invalidate();
            UpdateGalleryButtons();
        } else {
            model::TAutoList& added = AddToListGallery(*result);
            int at = LstBx->Items.Count();
            if (!ValidList())
                at = f + GalleryInsertIndex(added.GetListKind());
            // While one kind is shown, a preset of another kind is added to the gallery without
            // getting an item here.
            if (!ValidList() || added.GetListKind() == current_->GetListKind()) {
                LstBx->Items.InsertObjectWide(std::min(at, LstBx->Items.Count()), u"", &added);
                select(std::min(at, LstBx->Items.Count() - 1));
            }
        }
        return;
    }
    case GalleryCommand::Delete:
        if (IsDefaultGalleryList(*list)) {
            ShowInfoMessageFmt("The selected list cannot be deleted because it is the default %s list in the List "
                               "Gallery.",
                               ListKindName(list->GetListKind()));
            return;
        }
        if (ShowMessageBox("Are you sure that you want to delete the selected list from the List Gallery?", 3, 1 | 2) != 6)
            return;
        DeleteGalleryList(*list);
        // The item still points at the deleted preset, so it has to go before anything draws or
        // selects.
        LstBx->Items.Delete(s);
        // The next item has moved into place s. After the last one the item before it is taken:
        // with five items and s = 4, four are left and min(4, 3) gives 3.
        select(std::min(s, LstBx->Items.Count() - 1));
        return;
    case GalleryCommand::MoveLeft:
    case GalleryCommand::MoveRight: {
        const int delta = command == GalleryCommand::MoveLeft ? -1 : 1;
        if (!MoveGalleryList(*list, delta))
            return;
        // Both pointers are in hand before either item is overwritten, or one preset would appear
        // twice.
        model::TAutoList* other = GalleryItemList(s + delta);
        LstBx->Items.PutObject(s + delta, list);
        LstBx->Items.PutObject(s, other);
        // Selecting can scroll the box. After a move to the right a jump back is undone, so the
        // row stays where the user was working.
        const int top = LstBx->GetTopIndex();
        LstBx->SetItemIndex(s + delta);
        if (delta > 0 && LstBx->GetTopIndex() < top)
            LstBx->SetTopIndex(top);
        LstBx->Invalidate();
        UpdateGalleryButtons();
        return;
    }
    case GalleryCommand::SetDefault:
        SetDefaultGalleryList(*list);
        // The whole box is drawn again because the mark leaves one item and appears on another.
        LstBx->Invalidate();
        UpdateGalleryButtons();
        return;
    case GalleryCommand::Associate: {
        // The user goes on editing a copy; the tied list itself takes the levels in
        // ShowListDialog, after OK. Cancelling therefore leaves it unchanged.
        associated_ = list;
        const int kind = list->GetListKind();
        MakeWorkingList(kind, *list, false);
        current_ = WorkingList(kind);
        FillAlternates(*list);
        UpdateControls();
        const std::u16string name = options_.style ? options_.style->displayName : std::u16string();
        std::string text =
            "A word of caution. You have associated the \"%s\" style with the highlighted list format. From now on, "
            "the list-formatting properties of the target style will automatically be used in combination with those "
            "of any other style(s) already associated with the chosen list format.\r\rOf course, you can use the top "
            "panel in this dialog to make changes to any level belonging to this list format. But be aware that such "
            "changes might affect other styles already associated with this list format.\r\rIf you want to adjust the "
            "list formatting options of the target style without affecting other related styles, you must first "
            "dissociate the target style from the highlighted list format. Use the dedicated buttons on the right "
            "(bottom half of this dialog).";
        text.replace(text.find("%s"), 2, WideToUtf8(name));
        ShowOptionalMessage(text, 2, 35);
        return;
    }
    case GalleryCommand::Dissociate:
        // current_ keeps the copy with its edits. With no tied list any more, OK returns it as a
        // list of its own.
        associated_ = nullptr;
        TabCtrl2->SetTabIndex(0);
        UpdateControls();
        return;
    case GalleryCommand::Restore:
        if (ShowMessageBox("Are you sure that you want to restore the default List Gallery?", 3, 1 | 2) != 6)
            return;
        RestoreListGallery();
        CloseButtonReadsClose();
        // The items still refer to the gallery as it was before, and this refills them.
        UpdateControls();
        return;
    default: return;
    }
}

// Gives the edited list away to the caller; null stands for "no list". It works once, since the
// form has no current list afterwards, so whatever is to be read from that list must be read
// first.
std::unique_ptr<model::TAutoList> TListForm::TakeResult() {
    if (!ValidList())
        return nullptr;
    for (auto& list : working_)
        if (list.get() == current_) {
            // Cleared before the list leaves, so the form keeps no pointer to what it does not own
            // any more.
            current_ = nullptr;
            return std::move(list);
        }
    return nullptr;
}

// 0 for the paragraphs, 1 for the whole list; 0 as well when the choice was not offered.
int TListForm::ApplyChoice() const { return applyShown_ ? std::max(0, ApplyCmbBx->GetItemIndex()) : 0; }

bool ShowListDialog(std::unique_ptr<model::TAutoList>& list, model::TAutoList* given, int& level,
                    model::TDoc& document, const std::u16string& caption, int* applyTo,
                    const TGenerateListPreviewOptions& options, unsigned flags, model::TAutoList** associated) {
    // The class names in the form resource are looked up while the form is created, so the
    // registrations have to come first.
    RegisterStdControls();
    RegisterComControls();
    RegisterPanelClasses();
    RegisterNumEdits();
    RegisterClass(TListFormClass);
    std::unique_ptr<TListForm> form(CreateForm<TListForm>(nullptr));
    // A form with missing parts is reported like a cancelled one, and Start is not reached.
    if (!form->TabCtrl1 || !form->LstBx || !form->LevelEdit)
        return false;
    form->SetTextW(caption);
    form->SetHelpTopic(kLevelTextHelp);
    form->Start(given, level < 0 ? 0 : level, document, flags, options);
    if (form->RunModal() != mrOk)
        return false;
    // Read before TakeResult, which leaves the form without a current list. Simple lists report
    // level 0.
    const bool outline = form->ValidList() && !form->CurrentList()->singleLevel;
    level = outline ? form->CurrentLevel() : 0;
    if (applyTo)
        *applyTo = form->ApplyChoice();
    if (associated)
        *associated = nullptr;
    // With a tied list the edits go into that shared list itself and no new one is returned. The
    // caller sees true with an empty list, the same as for "no list", and tells the two apart by
    // the associated pointer.
    if (form->AssociatedList() && form->ValidList()) {
        // The tied list takes the edited levels; the caller refers the style to it.
        form->AssociatedList()->AssignLevels(*form->CurrentList());
        if (associated)
            *associated = form->AssociatedList();
        list.reset();
        return true;
    }
    list = form->TakeResult();
    return true;
}

bool RunListCommand(model::TDoc& document) {
    int level = 0;
    model::TAutoList* own = SelectionListOf(document, level);
    TGenerateListPreviewOptions options;
    // The mixed value is a marker, not a list, and must not reach code that would read it as one.
    options.list = own == MixedListValue() ? nullptr : own;
    std::unique_ptr<model::TAutoList> result;
    int applyTo = 0;
    const unsigned flags = ListDialogFlag::Gallery | ListDialogFlag::NoListItem | ListDialogFlag::ApplyTo;
    if (!ShowListDialog(result, own, level, document, u"List", &applyTo, options, flags))
        return false;
    if (!result) {
        // "No list" kept over paragraphs in no list changes nothing, and leaves no undo step.
        if (!own)
            return true;
        editing::ActionArguments none;
        document.PerformOperation(editing::EditAction::RemoveListFormatting, &none);
        return true;
    }
    // Redefines the existing list, so its paragraphs outside the selection change too. The
    // definition is borrowed from result, which lives until the operation is done.
    if (applyTo == 1 && own && own != MixedListValue()) {
        editing::FormatListArguments arguments;
        arguments.list = own;
        arguments.definition = result.get();
        document.PerformOperation(editing::EditAction::FormatList, &arguments);
        return true;
    }
    // The paragraphs get a list of the chosen look. An equal one already in the document is used
    // again, unless a style uses it, because the paragraphs would then be joined to the style's
    // numbering.
    editing::ApplyListArguments arguments;
    for (const auto& candidate : document.lists)
        if (model::ListsEqual(*candidate, *result, 0) && !editing::IsListUsedByStyle(document, *candidate)) {
            arguments.list = candidate.get();
            break;
        }
    // Ownership passes to the arguments only if no list was found; otherwise result is freed on
    // return.
    if (!arguments.list)
        arguments.newList = std::move(result);
    document.PerformOperation(editing::EditAction::ApplyList, &arguments);
    return true;
}

bool RunListGalleryCommand(model::TDoc& document, int command, bool fromGallery) {
    if (command < 9320 || command > 9322)
        return false;
    // 9320, 9321 and 9322 give the kinds 0, 1 and 2: bullets, numbers, outline.
    const int kind = command - 9320;
    int level = 0;
    model::TAutoList* own = SelectionListOf(document, level);
    const bool mixed = own == MixedListValue();
    const model::TAutoList* list = mixed ? nullptr : own;
    // Whether the selection already has a list of the command's kind.
    bool hasKind = false;
    if (list) {
        // The first two kinds look at the level found for the selection, the third at the whole
        // list, which counts as an outline once more than one level is in use.
        if (kind == 0)
            hasKind = list->IsLevelBulleted(level);
        else if (kind == 1)
            hasKind = list->IsLevelNumbered(level);
        else
            hasKind = list->UsedLevels() > 1;
    }
    // The toolbar gallery's "None" leaves no preset chosen: the list only comes off.
    const bool presetThere = !GalleryKindList(kind).empty() && GalleryDefaultIndex(kind) >= 0;
    // The command works as a switch: pressed on a selection that already has this kind, it falls
    // through and takes the list off. A choice from the gallery applies the preset in any case.
    if (presetThere && (fromGallery || !hasKind)) {
        const model::TAutoList& preset = DefaultGalleryList(kind);
        editing::ApplyListArguments arguments;
        for (const auto& candidate : document.lists)
            if (model::ListsEqual(*candidate, preset, 0) && !editing::IsListUsedByStyle(document, *candidate)) {
                arguments.list = candidate.get();
                break;
            }
        if (!arguments.list) {
            arguments.newList = std::make_unique<model::TAutoList>();
            // For bullets the document is passed along so that picture bullets find their pictures
            // in it.
            if (kind == 0)
                arguments.newList->AssignWithPictures(preset, document);
            else
                arguments.newList->AssignLevels(preset);
        }
        document.PerformOperation(editing::EditAction::ApplyList, &arguments);
        return true;
    }
    // Mixed selections may contain lists and go on to the removal. With no list at all there is
    // nothing to do, and no operation is started.
    if (!list && !mixed)
        return false;
    editing::ActionArguments none;
    document.PerformOperation(editing::EditAction::RemoveListFormatting, &none);
    return true;
}

// Draws one preset of a kind into a cell; false for an index the kind does not have, so the caller
// can stop there. The document may be null.
bool DrawListGalleryPreset(model::TDoc* document, int kind, int index, TCanvas& canvas, const RECT& rect) {
    const std::vector<model::TAutoList*>& presets = GalleryKindList(kind);
    if (index < 0 || index >= static_cast<int>(presets.size()))
        return false;
    // The outline presets show the level the caret's paragraph is at.
    int level = 0;
    model::TAutoList* own = document ? SelectionListOf(*document, level) : nullptr;
    // Without an outline preset and a single list at the caret no level is pointed out.
    const int highlighted = kind == kOutlineList && own && own != MixedListValue() ? level : kNoHighlightedLevel;
    TGenerateListPreviewOptions options;
    options.hideNames = true;
    options.wholeRows = true;  // the bullet cells are one item high
    const COLORREF page = model::ColorManager().ActivePalette().Color(model::cePageBackground);
    GenerateListPreview(presets[static_cast<std::size_t>(index)], highlighted, document, page, nullptr, options, 0,
                        kRowsAsFit, rect, canvas);
    return true;
}

// The place of the preset that the selection's list equals, the first one if several do; -1 for no
// list and -2 for a list, or several, that match no preset.
int ListGalleryPresetAtCaret(model::TDoc& document, int kind) {
    int level = 0;
    model::TAutoList* own = SelectionListOf(document, level);
    if (!own)
        return -1;
    if (own == MixedListValue())
        return -2;
    const std::vector<model::TAutoList*>& presets = GalleryKindList(kind);
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (model::ListsEqual(*presets[i], *own, 0))
            return static_cast<int>(i);
    return -2;
}

bool RunBulletCommand(model::TDoc& document, int command) {
    int level = 0;
    model::TAutoList* own = SelectionListOf(document, level);
    if (!own || own == MixedListValue())
        return false;
    // The bullet is chosen on a copy, so the list in the document is untouched when the user
    // cancels.
    auto copy = std::make_unique<model::TAutoList>();
    copy->AssignLevels(*own);
    model::TListLevel& chosen = copy->Level(level);
    // 9530 is the symbol; any other command number asks for a picture.
    if (!(command == 9530 ? ChooseBulletSymbol(chosen) : ChooseBulletPicture(chosen, document)))
        return false;
    // With the whole list selected it is changed in place. Otherwise the selected paragraphs get
    // the copy as a new list, and the rest keep their bullets.
    if (editing::ListWhollySelected(document, *own, model::kMixed)) {
        editing::FormatListArguments arguments;
        arguments.list = own;
        arguments.definition = copy.get();
        document.PerformOperation(editing::EditAction::FormatList, &arguments);
    } else {
        editing::ApplyListArguments arguments;
        arguments.newList = std::move(copy);
        document.PerformOperation(editing::EditAction::ApplyList, &arguments);
    }
    return true;
}

bool ShowStyleListDialog(model::TDoc& document, const std::u16string& title, editing::StyleListChoice& choice) {
    // The index may be -1, and a place in the vector may be empty; both count as no list.
    const bool hasList = choice.list >= 0 && choice.list < static_cast<int>(choice.lists.size()) &&
                         choice.lists[static_cast<std::size_t>(choice.list)];
    model::TAutoList* given = hasList ? choice.lists[static_cast<std::size_t>(choice.list)].get() : nullptr;
    std::unique_ptr<model::TAutoList> result;
    int level = choice.level;
    TGenerateListPreviewOptions options;
    options.useInitialLevel = true;
    if (!ShowListDialog(result, given, level, document, title, nullptr, options,
                        ListDialogFlag::Gallery | ListDialogFlag::NoListItem))
        return false;
    choice.level = level;
    if (!result) {
        // -1 means no list. The earlier list stays in the vector, so the other indices remain
        // valid.
        choice.list = -1;
    } else if (hasList && result->GetListKind() == given->GetListKind()) {
        // The same place is used again, so the index stays right. The move frees the old list that
        // given points at, so the kinds had to be compared before it.
        choice.lists[static_cast<std::size_t>(choice.list)] = std::move(result);
    } else {
        // A list of another kind is appended instead of replacing the old one, and the index moves
        // to the new end: with two lists before, it becomes 2.
        choice.lists.push_back(std::move(result));
        choice.list = static_cast<int>(choice.lists.size()) - 1;
    }
    return true;
}

}  // namespace panels
