// The "Sounds" dialog: the sound scheme, a WAV file of the user's own per event, events switched
// on and off, and trying a sound. It edits the sound manager's live settings, so the list shows
// and plays what the program would, and puts the copy taken at opening back on Cancel.
#pragma once

#include <memory>

#include "framework/forms/BaseForms.h"
#include "shell/sound/SoundManager.h"

class TButton;
class TCheckBox;
class TEdit;
class TListBox;
class TOpenDialog;

extern const TClass TSoundSettingsFormClass;

class TSoundSettingsForm : public TStdDlgForm {
public:
    explicit TSoundSettingsForm(TComponent* owner);
    const TClass* ClassType() const override { return &TSoundSettingsFormClass; }

    // The glyph of the shared strip an event's item shows: 8 or 9 for a custom sound, 6 or 7 for
    // a scheme sample (enabled or disabled), 5 for a disabled event without either, −1 for none.
    int GlyphFor(int id) const;
    // The event of the selected item, 0 without one.
    int SelectedEvent();
    // Puts the settings taken at opening back and reloads the scheme.
    void RestoreSettings();

    TEdit* SchemeEdt = nullptr;
    TButton* BrowseBtn = nullptr;
    TButton* RmvBtn = nullptr;
    TListBox* EventLstBx = nullptr;
    TEdit* CustSndEdt = nullptr;
    TButton* CustSndBrowseBtn = nullptr;
    TButton* CustSndClearBtn = nullptr;
    TButton* PlayBtn = nullptr;
    TCheckBox* EnableChkBx = nullptr;
    TButton* EnableAllBtn = nullptr;
    TButton* DisableAllBtn = nullptr;
    TOpenDialog* SetSchemeDlg = nullptr;
    TOpenDialog* OpenWavDlg = nullptr;
    TSoundSettings SavedSettings;

protected:
    void ResourcesRead() override;

private:
    void ShowScheme();
    void UpdateControls();
    void BrowseBtnClick();
    void RmvBtnClick();
    void CustSndBrowseBtnClick();
    void CustSndClearBtnClick();
    void PlayBtnClick();
    void EnableControlClick(TObject* sender);
    void DrawItem(int index, const RECT& rect);
    TSoundManager& Manager() const { return *SoundManager; }

    bool ready_ = false;
};

// Opens the dialog on the sound manager's settings (nothing without a manager); Cancel undoes
// every change. The modal result.
int ShowSoundSettings();
