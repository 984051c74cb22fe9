/*
 * Edits a web page's details in structures the caller owns and can show the result in the browser
 * first. RunSaveAsWebForm creates the form, whose ResourcesRead finds the controls and wires their
 * handlers, and InitSaveAsWebForm then hands over the document, info and options. Folder, colour
 * and picture changes go straight into the options, while the text fields reach the info through
 * ValidateSaveAsWebForm, on Save and before a browser preview. The ready_ flag is false while
 * controls are being filled, so that their events do not write back. Preview pages live in a
 * temporary folder that outlasts the form until RemoveWebPreviewFolder.
 */
#include "formats/html/SaveAsWebForm.h"

#include <algorithm>
#include <memory>

#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Pictures.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/forms/DlgButtons.h"
#include "framework/FileUtils.h"
#include "framework/forms/Forms.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Kernel.h"
#include "platform/PrivateFiles.h"
#include "platform/Shell.h"
#include "platform/SysColors.h"
#include "shell/ColorUtils.h"

namespace formats {

const TClass TSaveAsWebFormClass{"TSaveAsWebForm", &TStdDlgFormClass, &CreateComponent<TSaveAsWebForm>, {}, {}, {}};

namespace {

// The same value as the default of TSaveAsWebOptions::backgroundColor. Its top bit lies outside
// what RGB() yields, so it cannot equal an entry of kColors.
constexpr COLORREF kNoColor = 0x80000000u;
constexpr int kSaveAsWebHelp = 3100;

// Kept with its trailing slash, and empty when there is nothing to remove. It belongs to the
// program rather than to a form, so the browser can still read the page after the dialog has
// closed.
std::u16string previewFolder;

void SaveAsWebFormRegisterClasses() {
    RegisterStdControls();
    RegisterPanelClasses();
    RegisterClass(TSaveAsWebFormClass);
}

struct SaveAsWebFormNamedColor {
    COLORREF color;
    const char16_t* name;
};
// The order is that of the colour box, one place further down because "(None)" comes first: White
// is item 1 and Black item 16.
constexpr SaveAsWebFormNamedColor kColors[] = {
    {RGB(255, 255, 255), u"White"},  {RGB(255, 255, 0), u"Yellow"},  {RGB(0, 255, 255), u"Aqua"},
    {RGB(0, 255, 0), u"Lime"},       {RGB(255, 0, 255), u"Fuchsia"}, {RGB(192, 192, 192), u"Silver"},
    {RGB(128, 128, 128), u"Gray"},   {RGB(255, 0, 0), u"Red"},       {RGB(0, 0, 255), u"Blue"},
    {RGB(0, 128, 0), u"Green"},      {RGB(128, 0, 0), u"Maroon"},    {RGB(0, 0, 128), u"Navy"},
    {RGB(128, 0, 128), u"Purple"},   {RGB(128, 128, 0), u"Olive"},   {RGB(0, 128, 128), u"Teal"},
    {RGB(0, 0, 0), u"Black"},
};

}  // namespace

void TSaveAsWebForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    SetHelpTopic(kSaveAsWebHelp);
    TitleEdt = FindComponentAs<TEdit>(this, "TitleEdt");
    KeywordsEdt = FindComponentAs<TEdit>(this, "KeywordsEdt");
    AuthorEdt = FindComponentAs<TEdit>(this, "AuthorEdt");
    SepFldrChkBx = FindComponentAs<TCheckBox>(this, "SepFldrChkBx");
    BkColorCmbBx = FindComponentAs<TComboBox>(this, "BkColorCmbBx");
    PictEdit = FindComponentAs<TEdit>(this, "PictEdit");
    BrowsePictBtn = FindComponentAs<TButton>(this, "BrowsePictBtn");
    ClearPictBtn = FindComponentAs<TButton>(this, "ClearPictBtn");
    PagePreviewBtn = FindComponentAs<TButton>(this, "PagePreviewBtn");
    BkPreviewImage = FindComponentAs<TPaintBox>(this, "BkPreviewImage");
    if (!TitleEdt || !KeywordsEdt || !AuthorEdt || !SepFldrChkBx || !BkColorCmbBx || !PictEdit || !BrowsePictBtn ||
        !ClearPictBtn || !PagePreviewBtn || !BkPreviewImage)
        return;
    if (ButtonRow)
        if (TDlgButton* ok = ButtonRow->Button(dbOk))
            ok->SetTextW(u"Save");
    // SetChecked in InitSaveAsWebForm may raise this event. With ready_ still false it then leaves
    // the options alone.
    SepFldrChkBx->OnClick = [this](TObject*) {
        if (ready_ && options_)
            options_->separateFolder = SepFldrChkBx->Checked();
    };
    BkColorCmbBx->OnChange = [this](TObject*) {
        const int index = BkColorCmbBx->GetItemIndex();
        // colors_ runs parallel to the box's items, so the index alone gives the colour and the
        // item's text is not parsed. An index of -1, nothing chosen, changes nothing.
        if (!ready_ || !options_ || index < 0 || static_cast<std::size_t>(index) >= colors_.size())
            return;
        options_->backgroundColor = colors_[static_cast<std::size_t>(index)];
        RefreshWebBackground();
    };
    BrowsePictBtn->OnClick = [this](TObject*) { BrowsePictBtnClick(); };
    ClearPictBtn->OnClick = [this](TObject*) {
        if (!options_)
            return;
        options_->backgroundPicture.clear();
        RefreshWebBackground();
    };
    PagePreviewBtn->OnClick = [this](TObject*) { PagePreviewBtnClick(); };
    BkPreviewImage->OnPaint = [this](TObject*) { DrawWebBackgroundPreview(); };
}

void TSaveAsWebForm::InitSaveAsWebForm(model::TDoc& document, const std::u16string& pagePath, TSaveAsWeb_Info& info,
                                       TSaveAsWebOptions& options) {
    document_ = &document;
    pagePath_ = pagePath;
    info_ = &info;
    options_ = &options;
    if (!TitleEdt)
        return;
    TitleEdt->SetTextW(info.title);
    KeywordsEdt->SetTextW(info.keywords);
    AuthorEdt->SetTextW(info.author);
    // Stays false until RefreshWebBackground, the last step here, sets it again. Controls filled
    // after that call would be taken for the user's changes.
    ready_ = false;
    SepFldrChkBx->SetChecked(options.separateFolder);
    colors_.clear();
    BkColorCmbBx->Items.Clear();
    colors_.push_back(kNoColor);
    BkColorCmbBx->Items.AddWide(u"(None)");
    for (const SaveAsWebFormNamedColor& named : kColors) {
        colors_.push_back(named.color);
        BkColorCmbBx->Items.AddWide(named.name);
    }
    bool listed = false;
    // A colour outside the named ones gets an entry of its own, shown as its HTML text. Without it
    // RefreshWebBackground would find no item to select for the current option. RGB(1, 2, 3), for
    // example, becomes item 17, after Black.
    for (const COLORREF color : colors_)
        listed = listed || color == options.backgroundColor;
    if (!listed) {
        colors_.push_back(options.backgroundColor);
        BkColorCmbBx->Items.AddWide(Utf8ToWide(HtmlColorText(options.backgroundColor)));
    }
    RefreshWebBackground();
}

void TSaveAsWebForm::RefreshWebBackground() {
    if (!options_ || !BkColorCmbBx)
        return;
    // Selecting an item may raise OnChange, whose handler calls this method. The lowered flag
    // makes that handler return at once instead of recursing.
    ready_ = false;
    for (std::size_t i = 0; i < colors_.size(); ++i)
        if (colors_[i] == options_->backgroundColor)
            BkColorCmbBx->SetItemIndex(static_cast<int>(i));
    // The field only displays the choice: the path is kept in the options and "(None)" is not read
    // back from here.
    PictEdit->SetTextW(options_->backgroundPicture.empty() ? std::u16string(u"(None)") : options_->backgroundPicture);
    ClearPictBtn->SetEnabled(!options_->backgroundPicture.empty());
    BkPreviewImage->Invalidate();
    ready_ = true;
}

// The background picture as a 24-bit bitmap, loaded again only when its file changes; null
// when none is set or the file does not load.
TBitmap* TSaveAsWebForm::BackgroundBitmap() {
    const std::u16string& path = options_->backgroundPicture;
    if (path != backgroundBitmapPath_) {
        // Noted before loading is tried, so a missing or unreadable file is not opened again at
        // each repaint. The path alone is compared, not the file's content.
        backgroundBitmapPath_ = path;
        backgroundBitmap_.reset();
        if (!path.empty() && FileExistsW(path)) {
            try {
                TPicture picture;
                picture.LoadFromFile(path);
                if (picture.GetWidth() > 0 && picture.GetHeight() > 0) {
                    auto bitmap = std::make_shared<TBitmap>();
                    bitmap->SetPixelFormat(pf24bit);
                    bitmap->SetSize(picture.GetWidth(), picture.GetHeight());
                    // The 24-bit bitmap has no transparency, so see-through parts of the picture
                    // come out white.
                    bitmap->GetCanvas()->Brush()->SetColor(clWhite);
                    bitmap->GetCanvas()->FillRect(RECT{0, 0, picture.GetWidth(), picture.GetHeight()});
                    bitmap->GetCanvas()->StretchDraw(RECT{0, 0, picture.GetWidth(), picture.GetHeight()}, picture.Graphic());
                    backgroundBitmap_ = bitmap;
                }
            } catch (const std::exception&) {
                // A picture that does not load leaves the preview blank.
            }
        }
    }
    return backgroundBitmap_.get();
}

void TSaveAsWebForm::DrawWebBackgroundPreview() {
    if (!options_ || !BkPreviewImage)
        return;
    TCanvas& canvas = BkPreviewImage->Canvas;
    const RECT box{0, 0, BkPreviewImage->Width(), BkPreviewImage->Height()};
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF background = options_->backgroundColor == kNoColor ? window : options_->backgroundColor;
    canvas.Brush()->SetColor(static_cast<TColor>(background));
    canvas.FillRect(box);
    // Picked against the plain background colour, which the page shows when there is no picture.
    COLORREF text = ReadableTextColor(GetSysColor(COLOR_WINDOWTEXT), background);
    if (TBitmap* picture = BackgroundBitmap()) {
        // Tiled at the size it has on a page of 8.5 inches shown as wide as the preview.
        const int pageWidth = std::max(1, document_ ? document_->TwipsToPixelsX(12240) : 816);
        // With a page of 816 pixels and a preview 102 wide the scale is 0.125, and a picture 200
        // pixels wide gives tiles of 25. The minimum of 2 keeps the steps of the loops below above
        // zero, without which a tiny picture would never let them end.
        const double scale = static_cast<double>(box.right) / pageWidth;
        const int tileWidth = std::max(2, static_cast<int>(picture->GetWidth() * scale + 0.5));
        const int tileHeight = std::max(2, static_cast<int>(picture->GetHeight() * scale + 0.5));
        for (int top = 0; top < box.bottom; top += tileHeight)
            for (int left = 0; left < box.right; left += tileWidth)
                canvas.StretchDraw(RECT{left, top, left + tileWidth, top + tileHeight}, picture);
        // The background colour is covered by the tiles now, so a text colour chosen against it
        // would mean nothing.
        text = GetSysColor(COLOR_WINDOWTEXT);
    }
    canvas.Font()->SetColor(static_cast<TColor>(text));
    // A clear brush lets the tiles show between the letters. It has to be solid again before
    // FrameRect, which draws the border with the brush.
    canvas.Brush()->SetStyle(bsClear);
    const std::u16string word = u"Preview";
    const int width = canvas.TextWidthW(word), height = canvas.TextHeight();
    for (int line = 0; line < 6; ++line)
        canvas.TextOutW((box.right - width) / 2 + (line % 2 ? 5 : 0), 5 + line * height, word);
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(static_cast<TColor>(text));
    canvas.FrameRect(box);
}

// Checks first and copies afterwards, so a missing picture file leaves the info as it was. The
// browser preview comes through here too and so updates the info before the user has chosen Save.
bool TSaveAsWebForm::ValidateSaveAsWebForm() {
    if (!options_ || !info_ || !TitleEdt)
        return false;
    if (!options_->backgroundPicture.empty() && !FileExistsW(options_->backgroundPicture)) {
        ShowErrorBox(u"Cannot open file \"" + options_->backgroundPicture + u"\".");
        SetActiveControl(PictEdit);
        return false;
    }
    info_->title = TitleEdt->GetTextW();
    info_->keywords = KeywordsEdt->GetTextW();
    info_->author = AuthorEdt->GetTextW();
    return true;
}

bool TSaveAsWebForm::OkAccepted() { return ValidateSaveAsWebForm(); }

void TSaveAsWebForm::BrowsePictBtnClick() {
    if (!options_)
        return;
    TOpenDialog dialog(this);
    dialog.Options = OpenOptionBit(ofHideReadOnly) | OpenOptionBit(ofFileMustExist);
    dialog.Filter = "Pictures (*.png;*.jpg;*.jpeg;*.gif;*.bmp)|*.png;*.jpg;*.jpeg;*.gif;*.bmp|All Files (*.*)|*";
    dialog.Title = "Background Picture";
    dialog.FileName = options_->backgroundPicture;
    if (!options_->backgroundPicture.empty())
        dialog.InitialDir = ExtractFilePathW(options_->backgroundPicture);
    if (!dialog.Execute())
        return;
    options_->backgroundPicture = dialog.FileName;
    RefreshWebBackground();
}

void TSaveAsWebForm::PagePreviewBtnClick() {
    if (!document_ || !ValidateSaveAsWebForm())
        return;
    // At most one preview folder is kept: the former one goes before a new one is made.
    RemoveWebPreviewFolder();
    char16_t temp[1024] = {};
    GetTempPathW(1023, temp);
    // The tick count tells successive preview folders apart, and the mask keeps it within 31 bits.
    // The closing slash serves for joining the page's name and is cut off again for the call that
    // creates the folder.
    const std::u16string folder = std::u16string(temp) + u"~QilWeb" +
                                  Utf8ToWide(std::to_string(GetTickCount() & 0x7FFFFFFF)) + u"/";
    if (!platform::CreatePrivateFolderW(folder.substr(0, folder.size() - 1).c_str()))
        return;
    // Recorded before the page is written, so that a folder left by a failed export is removed
    // later as well.
    previewFolder = folder;
    const std::u16string page = folder + ExtractFileNameW(pagePath_);
    if (WriteWebPage(*document_, page, *options_) == 0)
        platform::OpenWithDesktop(WideToUtf8(page));
}

void RemoveWebPreviewFolder() {
    if (previewFolder.empty())
        return;
    platform::DeleteTreeNoFollow(WideToUtf8(previewFolder.substr(0, previewFolder.size() - 1)));
    // Makes a second call do nothing.
    previewFolder.clear();
}

// Both structures are changed in place, even when the result is false, so a caller that honours
// Cancel needs its own copies. They and the document must outlive the call, since the form keeps
// pointers to them.
bool RunSaveAsWebForm(model::TDoc& document, const std::u16string& pagePath, TSaveAsWeb_Info& info,
                      TSaveAsWebOptions& options) {
    SaveAsWebFormRegisterClasses();
    std::unique_ptr<TSaveAsWebForm> form(CreateForm<TSaveAsWebForm>(nullptr));
    form->InitSaveAsWebForm(document, pagePath, info, options);
    return form->RunModal() == mrOk;
}

}  // namespace formats
