#include "shell/sound/SoundSettingsForm.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/FileUtils.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "platform/SysColors.h"
#include "shell/MessageBoxes.h"
#include "shell/sound/SoundSchemes.h"

const TClass TSoundSettingsFormClass{"TSoundSettingsForm", &TStdDlgFormClass,
                                     &CreateComponent<TSoundSettingsForm>, {}, {}, {}};

namespace {

constexpr int kHelpTopic = 23000;

}  // namespace

TSoundSettingsForm::TSoundSettingsForm(TComponent* owner) : TStdDlgForm(owner) { SetHelpTopic(kHelpTopic); }

void TSoundSettingsForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    SchemeEdt = FindComponentAs<TEdit>(this, "SchemeEdt");
    BrowseBtn = FindComponentAs<TButton>(this, "BrowseBtn");
    RmvBtn = FindComponentAs<TButton>(this, "RmvBtn");
    EventLstBx = FindComponentAs<TListBox>(this, "EventLstBx");
    CustSndEdt = FindComponentAs<TEdit>(this, "CustSndEdt");
    CustSndBrowseBtn = FindComponentAs<TButton>(this, "CustSndBrowseBtn");
    CustSndClearBtn = FindComponentAs<TButton>(this, "CustSndClearBtn");
    PlayBtn = FindComponentAs<TButton>(this, "PlayBtn");
    EnableChkBx = FindComponentAs<TCheckBox>(this, "EnableChkBx");
    EnableAllBtn = FindComponentAs<TButton>(this, "EnableAllBtn");
    DisableAllBtn = FindComponentAs<TButton>(this, "DisableAllBtn");
    SetSchemeDlg = FindComponentAs<TOpenDialog>(this, "SetSchemeDlg");
    OpenWavDlg = FindComponentAs<TOpenDialog>(this, "OpenWavDlg");
    if (!SchemeEdt || !BrowseBtn || !RmvBtn || !EventLstBx || !CustSndEdt || !CustSndBrowseBtn || !CustSndClearBtn ||
        !PlayBtn || !EnableChkBx || !EnableAllBtn || !DisableAllBtn || !SetSchemeDlg || !OpenWavDlg)
        return;
    SchemeEdt->Color = clBtnFace;
    SetSchemeDlg->FolderKind = -1;
    OpenWavDlg->FolderKind = -1;
    EventLstBx->SetItemHeight(ScaleForUi(20));
    BrowseBtn->OnClick = [this](TObject*) { BrowseBtnClick(); };
    RmvBtn->OnClick = [this](TObject*) { RmvBtnClick(); };
    EventLstBx->OnClick = [this](TObject*) {
        if (ready_)
            UpdateControls();
    };
    EventLstBx->OnDblClick = [this](TObject*) { PlayBtnClick(); };
    EventLstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) { DrawItem(index, rect); };
    CustSndBrowseBtn->OnClick = [this](TObject*) { CustSndBrowseBtnClick(); };
    CustSndClearBtn->OnClick = [this](TObject*) { CustSndClearBtnClick(); };
    PlayBtn->OnClick = [this](TObject*) { PlayBtnClick(); };
    for (TControl* control : {static_cast<TControl*>(EnableChkBx), static_cast<TControl*>(EnableAllBtn),
                              static_cast<TControl*>(DisableAllBtn)})
        control->OnClick = [this](TObject* sender) { EnableControlClick(sender); };

    if (!SoundManager)
        return;
    SavedSettings = Manager().Settings;
    ShowScheme();
    TStringList names;
    LoadResourceTextList(ResourceTextTable("EVENTNAMES"), &names);
    EventLstBx->Items.BeginUpdate();
    for (int i = 0; i < names.Count(); ++i)
        EventLstBx->Items.AddObject(names.Get(i), names.GetObject(i));
    EventLstBx->Items.EndUpdate();
    if (EventLstBx->Items.Count() > 0)
        EventLstBx->SetItemIndex(0);
    UpdateControls();
}

int TSoundSettingsForm::SelectedEvent() {
    if (!EventLstBx)
        return 0;
    const int index = EventLstBx->GetItemIndex();
    if (index < 0 || index >= EventLstBx->Items.Count())
        return 0;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(EventLstBx->Items.GetObject(index)));
}

int TSoundSettingsForm::GlyphFor(int id) const {
    if (!SoundManager || !Manager().SchemeLoaded)
        return -1;
    const TSoundSettings& settings = Manager().Settings;
    const bool disabled = settings.IsDisabled(id);
    if (settings.OverrideIndex(id) >= 0)
        return disabled ? 9 : 8;
    if (Manager().Scheme && Manager().Scheme->HasSample(id))
        return disabled ? 7 : 6;
    return disabled ? 5 : -1;
}

void TSoundSettingsForm::ShowScheme() {
    Manager().LoadScheme();
    const std::u16string& path = Manager().Settings.SchemePath;
    if (SchemeEdt)
        SchemeEdt->SetTextW(path.empty() ? u"(None)" : ExtractFileNameW(path));
    if (RmvBtn)
        RmvBtn->SetEnabled(!path.empty());
}

void TSoundSettingsForm::UpdateControls() {
    ready_ = false;
    const int id = SelectedEvent();
    const TSoundSettings& settings = Manager().Settings;
    const int custom = settings.OverrideIndex(id);
    CustSndEdt->SetTextW(custom >= 0 ? settings.Overrides[static_cast<std::size_t>(custom)].first : u"");
    CustSndEdt->SetEnabled(custom >= 0);
    CustSndClearBtn->SetEnabled(custom >= 0);
    PlayBtn->SetEnabled(custom >= 0 || (Manager().Scheme && Manager().Scheme->HasSample(id)));
    EnableChkBx->SetChecked(!settings.IsDisabled(id));
    ready_ = true;
}

void TSoundSettingsForm::BrowseBtnClick() {
    if (!SetSchemeDlg->Execute())
        return;
    Manager().Settings.SchemePath = SetSchemeDlg->FileName;
    ShowScheme();
    EventLstBx->Invalidate();
    UpdateControls();
}

void TSoundSettingsForm::RmvBtnClick() {
    Manager().Settings.SchemePath.clear();
    ShowScheme();
    EventLstBx->Invalidate();
    UpdateControls();
}

void TSoundSettingsForm::CustSndBrowseBtnClick() {
    if (!OpenWavDlg->Execute())
        return;
    const int id = SelectedEvent();
    auto& overrides = Manager().Settings.Overrides;
    const int index = Manager().Settings.OverrideIndex(id);
    if (index >= 0)
        overrides.erase(overrides.begin() + index);
    overrides.emplace_back(OpenWavDlg->FileName, id);
    EventLstBx->Invalidate();
    UpdateControls();
}

void TSoundSettingsForm::CustSndClearBtnClick() {
    auto& overrides = Manager().Settings.Overrides;
    const int index = Manager().Settings.OverrideIndex(SelectedEvent());
    if (index >= 0)
        overrides.erase(overrides.begin() + index);
    EventLstBx->Invalidate();
    UpdateControls();
}

void TSoundSettingsForm::PlayBtnClick() {
    const int id = SelectedEvent();
    const std::u16string path = Manager().Settings.OverrideFor(id);
    const std::string* sample = nullptr;
    if (path.empty() && Manager().Scheme && Manager().Scheme->HasSample(id)) {
        try {
            sample = Manager().Scheme->SampleFor(id);
        } catch (const std::exception&) {
            // A damaged sound in the scheme: it cannot be played.
            ShowWarningMessage("Unable to play sound.");
            return;
        }
    }
    if (path.empty() && !sample)
        return;
    const bool played = sample ? Manager().PlaySample(u"", sample->data(), 0, sample->size())
                               : Manager().PlaySample(path, nullptr, 0, 0);
    if (!played)
        ShowWarningMessage("Unable to play sound.");
}

void TSoundSettingsForm::EnableControlClick(TObject* sender) {
    if (!ready_)
        return;
    std::vector<int>& disabled = Manager().Settings.DisabledEvents;
    if (sender == EnableChkBx) {
        const int id = SelectedEvent();
        auto it = std::find(disabled.begin(), disabled.end(), id);
        if (it != disabled.end())
            disabled.erase(it);
        else
            disabled.push_back(id);
    } else if (sender == EnableAllBtn) {
        disabled.clear();
    } else if (sender == DisableAllBtn) {
        disabled.clear();
        for (int i = 0; i < EventLstBx->Items.Count(); ++i)
            disabled.push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(EventLstBx->Items.GetObject(i))));
    }
    EventLstBx->Invalidate();
    UpdateControls();
}

void TSoundSettingsForm::DrawItem(int index, const RECT& rect) {
    TCanvas& canvas = EventLstBx->Canvas;
    canvas.FillRect(rect);
    if (index < 0 || index >= EventLstBx->Items.Count())
        return;
    const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(EventLstBx->Items.GetObject(index)));
    const int height = rect.bottom - rect.top;
    const int glyph = GlyphFor(id);
    if (glyph >= 0) {
        TBitmap bitmap;
        PaintSharedGlyph(glyph, &bitmap, canvas.Brush()->Color());
        canvas.Draw(rect.left + ScaleForUi(3), rect.top + (height - bitmap.GetHeight()) / 2, &bitmap);
    }
    canvas.Brush()->SetStyle(bsClear);
    canvas.TextOutW(rect.left + 2 * ScaleForUi(3) + ScaleToScreenDpi(16), rect.top + (height - canvas.TextHeight()) / 2,
                    EventLstBx->Items.GetWide(index));
}

void TSoundSettingsForm::RestoreSettings() {
    if (!SoundManager)
        return;
    Manager().Settings = SavedSettings;
    Manager().LoadScheme();
}

int ShowSoundSettings() {
    if (!SoundManager)
        return mrCancel;
    RegisterStdControls();
    RegisterCommonDialogs();
    RegisterClass(TSoundSettingsFormClass);
    std::unique_ptr<TSoundSettingsForm> dialog(CreateForm<TSoundSettingsForm>(nullptr));
    const int result = dialog->RunModal();
    if (result != mrOk)
        dialog->RestoreSettings();
    return result;
}
