// "Date & Time": a language, one of its date or time formats, a text case and whether the
// inserted value updates itself; also the language's default date and time formats and the
// user's own versions of its formats. "Edit Date/Time Format" edits one format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/forms/BaseForms.h"
#include "framework/DateTime.h"
#include "shell/DateFormats.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TListBox;
class TMemo;

namespace dialogs {

extern const TClass TDateTimeFormClass;
extern const TClass TEditDateFmtFormClass;

class TDateTimeForm : public TStdDlgForm {
public:
    explicit TDateTimeForm(TComponent* owner);
    const TClass* ClassType() const override { return &TDateTimeFormClass; }

    // Works on a copy of the sets; the language is chosen first.
    void Start(const TDateTimeFormatInfo& formats, std::uint16_t language, int textCase, bool autoUpdate);
    void RefreshFormats();
    std::uint16_t Language();
    // The selected row's slot, -1 without one; whether it is a time slot.
    int SelectedSlot();
    bool SelectedIsTime();
    // The hint of a row at x pixels from the list's left edge (empty: none).
    std::string RowHint(int row, int x);
    // The list's hint follows the pointer: a changed text shows at once.
    void FormatListMouseMove(int x, int y);

    std::unique_ptr<TDateTimeFormatInfo> Formats;
    TDateTime Sample{};
    TListBox* FmtLstBx = nullptr;
    TButton* DefDateFmtBtn = nullptr;
    TButton* DefTimeFmtBtn = nullptr;
    TButton* EditBtn = nullptr;
    TButton* RestoreBtn = nullptr;
    TComboBox* LangCmbBx = nullptr;
    TListBox* CaseLstBx = nullptr;
    TCheckBox* AutoUpdateChkBx = nullptr;

protected:
    void ResourcesRead() override;

private:
    void ButtonPressed(TObject* sender);
    int timeRows_ = 0;
};

class TEditDateFmtForm : public TStdDlgForm {
public:
    explicit TEditDateFmtForm(TComponent* owner);
    const TClass* ClassType() const override { return &TEditDateFmtFormClass; }
    void UpdatePreview();

    std::uint16_t Language = 1033;
    TDateTime Sample{};
    TEdit* FormatEdt = nullptr;
    TEdit* PreviewEdt = nullptr;
    TMemo* LegendMemo = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// The legend of the picture letters: the time letters, after the date letters for a date.
std::u16string DateTimeLegend(bool time);

// Runs "Date & Time" on the program-wide sets: on OK the language chosen, its last used slot
// set and the sets, the case and the update setting replaced.
bool ShowDateTimeDialog(std::uint16_t& language);
// Runs "Edit Date/Time Format" on a picture; true on OK with it written.
bool ShowEditDateFormatDialog(std::u16string& picture, bool time, std::uint16_t language);

}  // namespace dialogs
