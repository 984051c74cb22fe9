/*
 * Puts up the dialogs that change the bullet of a list level and writes the user's choice into
 * that level. The symbol and picture pickers change the level as soon as a choice is made, whereas
 * the size dialog keeps its choice in the form until OK. In that form Start loads the level's
 * size, ControlChange follows the controls, and PaintPreview draws the list with the size chosen
 * so far. Start must run before the form is shown, because ControlChange ignores its calls until
 * then.
 */
#include "panels/BulPicSize.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "commands/CommandPorts.h"
#include "editing/DocumentInsertion.h"
#include "framework/graphics/Canvas.h"
#include "framework/FileUtils.h"
#include "framework/graphics/Graphics.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SysUtils.h"
#include "framework/CodePoint.h"
#include "framework/Utf8.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "panels/ClipLibrary.h"
#include "platform/Gdi.h"
#include "shell/settings/Options.h"

namespace panels {

const TClass TBulPicSizeFrmClass{"TBulPicSizeFrm", &TStdDlgFormClass, &CreateComponent<TBulPicSizeFrm>, {}, {}, {}};

namespace {

}  // namespace

bool ChooseBulletSymbol(model::TListLevel& level) {
    const std::int32_t slot = level.charFormat[model::CharSlot::Font];
    std::u16string font = u"Arial";
    // Arial stays the starting font when the slot holds the mixed value or the font manager knows
    // no name for it.
    if (slot != model::kMixed && model::FontManager) {
        const std::u16string name = model::FontManager->GetFontName(slot);
        if (!name.empty())
            font = name;
    }
    // The dialog opens on the first character of the present bullet, or on a space if the level
    // has no text.
    const std::uint32_t initial = level.numberText.empty() ? u' ' : level.numberText[0];
    const std::uint32_t code = commands::Dialogs().ChooseSymbol(font, initial, nullptr, 1);
    if (code == 0)
        return false;
    level.numberText = CodePointToWide(code);
    if (model::FontManager) {
        // ChooseSymbol may have changed the font name, so it is turned back into an index here,
        // and a font the document lacks is added. If that fails too, the level keeps its former
        // font slot.
        std::int32_t index = model::FontManager->FindDocFontByName(font);
        if (index < 0)
            index = model::FontManager->FindOrAddDocFont(font, DEFAULT_CHARSET, false);
        if (index >= 0)
            level.charFormat[model::CharSlot::Font] = index;
    }
    level.pictureBullet = 0;
    return true;
}

bool ChooseBulletPicture(model::TListLevel& level, model::TDoc& document) {
    TOptions& o = Options();
    std::u16string file = o.LastBulPic;
    // The remembered picture may have been deleted or moved since; an empty name then leads to the
    // clip library's bullet folder below.
    if (!file.empty() && !FileExistsW(file))
        file.clear();
    std::u16string folder;
    if (!file.empty()) {
        const std::size_t slash = file.find_last_of(u'/');
        folder = slash == std::u16string::npos ? std::u16string() : file.substr(0, slash + 1);
    } else {
        TClipLibFolder* bullets = ClipSubfolder(ClipSubfolder(ClipLibraryForReading(), u"Images"), u"Bullets");
        if (bullets && !bullets->Files.empty())
            folder = bullets->Path;
    }
    std::vector<std::u16string> files;
    // One picture makes one bullet: the dialog lets only one file be chosen.
    if (!commands::Shell().ChoosePicturesToOpen(folder, files, false) || files.size() != 1)
        return false;
    // Remembered before loading, so the next call starts in this folder even if this picture can't
    // be loaded.
    o.LastBulPic = files.front();
    model::TShape* shape =
        editing::LoadPictureShape(document, files.front(), editing::PictureFormat::Detect, 0);
    if (!shape)
        return false;
    // The level refers to the shape by handle, not by pointer; Start looks the shape up again from
    // it.
    level.pictureBullet = shape->Handle();
    return true;
}

int VariableBulletPictureSize(int pictureHeightTwips) {
    // Both heights are compared in whole screen pixels, rounded to nearest. At 96 pixels per inch
    // a picture of 240 twips is 16 pixels high; 13 points gives 22 half-points or 15 pixels, 14
    // points gives 24 half-points or 16 pixels, so the result is 14.
    const int pictureHeight = (pictureHeightTwips * ScreenPpi() + 720) / 1440;
    // The fallback for a picture too tall for 2000 points is its own height in points, at 20 twips
    // each.
    int points = (pictureHeightTwips + 1) / 2 / 10;
    for (int s = 2; s <= 2000; ++s) {
        const int halfPoints = static_cast<int>(std::lround(0.85 * 2 * s));
        const int pixels = (halfPoints * ScreenPpi() + 72) / 144;
        if (pixels >= pictureHeight) {
            points = s;
            break;
        }
    }
    return points;
}

void TBulPicSizeFrm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    VarBtn = FindComponentAs<TRadioButton>(this, "VarBtn");
    FixedBtn = FindComponentAs<TRadioButton>(this, "FixedBtn");
    SizeEdt = FindComponentAs<TUpDownEdit>(this, "SizeEdt");
    PaintBox = FindComponentAs<TPaintBox>(this, "PaintBox");
    // Handlers are attached only when all four controls were found, so ControlChange and
    // PaintPreview can use them without testing.
    if (!VarBtn || !FixedBtn || !SizeEdt || !PaintBox)
        return;
    VarBtn->OnClick = [this](TObject* sender) { ControlChange(sender); };
    FixedBtn->OnClick = [this](TObject* sender) { ControlChange(sender); };
    SizeEdt->OnChange = [this](TObject* sender) { ControlChange(sender); };
    PaintBox->OnPaint = [this](TObject*) { PaintPreview(); };
}

void TBulPicSizeFrm::Start(model::TAutoList& list, int level, model::TDoc& document,
                           const TGenerateListPreviewOptions& options, unsigned previewFlags) {
    // The list and document are kept by address and must outlive the form; the options are copied.
    list_ = &list;
    level_ = level;
    document_ = &document;
    options_ = options;
    flags_ = previewFlags;
    const model::TListLevel& own = list.Level(level);
    const std::int32_t size = own.charFormat[model::CharSlot::Size];
    model::TShape* shape = own.pictureBullet
                               ? model::LookupModelObjectAs<model::TShape>(own.pictureBullet, model::ModelObjectKind::Shape)
                               : nullptr;
    const bool variable = size == model::kMixed;
    // A variable size has no number of its own, so the edit gets one matching the picture's
    // height, or 240 twips without a picture. A fixed size is in half-points: 24 becomes 12.
    if (variable)
        Points = VariableBulletPictureSize(shape ? shape->Props().naturalHeight : 240);
    else
        Points = std::clamp(size / 2, 2, 2000);
    SizeEdt->SetValue(Points);
    ready_ = true;
    (variable ? VarBtn : FixedBtn)->SetChecked(true);
    // Called directly so that the edit's enabled state and the preview are right from the start,
    // whatever events SetChecked raises.
    ControlChange(variable ? VarBtn : FixedBtn);
}

void TBulPicSizeFrm::ControlChange(TObject* sender) {
    if (!ready_)
        return;
    if (sender == VarBtn || sender == FixedBtn)
        SizeEdt->SetEnabled(sender != VarBtn);
    if (sender == SizeEdt) {
        const std::optional<std::int32_t> value = SizeEdt->TextToNumber(WideToUtf8(SizeEdt->GetTextW()));
        // While the text is no number or is out of range, Points keeps the last good value and the
        // preview goes on using it.
        if (value && *value >= SizeEdt->Min() && *value <= SizeEdt->Max())
            Points = *value;
    }
    PaintBox->Invalidate();
}

std::int32_t TBulPicSizeFrm::ChosenSize() const { return VarBtn->Checked() ? model::kMixed : Points * 2; }

void TBulPicSizeFrm::PaintPreview() {
    if (!list_)
        return;
    model::TListLevel& level = list_->Level(level_);
    // The preview reads the size from the level itself, so the choice is put there for the drawing
    // and the old value restored afterwards. Without that, Cancel would leave the level changed.
    const std::int32_t kept = level.charFormat[model::CharSlot::Size];
    level.charFormat[model::CharSlot::Size] = ChosenSize();
    TCanvas& canvas = PaintBox->Canvas;
    const RECT box{1, 1, PaintBox->Width() - 1, PaintBox->Height() - 1};
    const COLORREF page = model::ColorManager().ActivePalette().Color(model::cePageBackground);
    GenerateListPreview(list_, level_, document_, page, nullptr, options_, flags_, 1, box, canvas);
    level.charFormat[model::CharSlot::Size] = kept;
    canvas.Brush()->SetColor(static_cast<TColor>(GetSysColor(COLOR_WINDOWTEXT)));
    canvas.FrameRect(RECT{0, 0, PaintBox->Width(), PaintBox->Height()});
}

// A bad number in the edit doesn't hold up OK for a variable size, which makes no use of it.
bool TBulPicSizeFrm::OkAccepted() { return VarBtn->Checked() || SizeEdt->Validate(); }

bool RunBulletPictureSizeDialog(model::TAutoList& list, int level, model::TDoc& document,
                                const TGenerateListPreviewOptions& options, unsigned previewFlags) {
    RegisterStdControls();
    RegisterPanelClasses();
    RegisterNumEdits();
    // The classes are registered before CreateForm, which needs them to build the form and its
    // controls.
    RegisterClass(TBulPicSizeFrmClass);
    std::unique_ptr<TBulPicSizeFrm> form(CreateForm<TBulPicSizeFrm>(nullptr));
    if (!form->VarBtn || !form->SizeEdt)
        return false;
    form->Start(list, level, document, options, previewFlags);
    if (form->RunModal() != mrOk)
        return false;
    list.Level(level).charFormat[model::CharSlot::Size] = form->ChosenSize();
    return true;
}

}  // namespace panels
