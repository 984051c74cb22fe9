// The update check: once a month after start-up (while the user wants it) or on command, the
// list of releases is fetched from the update host over https and a newer release is shown
// with its changes; "Update >" opens the release's download page in the browser. Nothing
// downloaded is ever run. Also the start-up refresh of the user's files after an installation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/forms/BaseForms.h"

class TButton;
class TCheckBox;
class TLabel;
class TMemo;

inline constexpr std::int32_t kRunningVersion = 40202002;
inline constexpr char16_t kRunningVersionText[] = u"4.2.2.2";

// What the update list says against the running version.
struct TUpdateList {
    bool newer = false;
    std::u16string latestVersion;  // the last newer section's version
    std::u16string details;        // the newer sections' entries, the last one first
    std::u16string releasePage;    // "Update_URL" as an https address, empty when unusable
    std::u16string betaVersion;
    std::u16string betaPage;       // "Beta_URL" when it is an https address
};
// Reads the update list file; "Update_URL" may be a path on the update host or an https address
// (any other address is dropped).
TUpdateList ReadUpdateList(const std::u16string& file, const std::u16string& host);

// The update host of the settings without blanks; empty when none is set.
std::u16string UpdateHost();
// The monthly check is due: switched on, more than 29 day numbers since the last check, an
// update host set.
bool IsUpdateCheckDue();
bool IsUpdateCheckDueOn(std::int32_t today);
// Runs the dialog and stores today as the last check.
void RunUpdateCheck();

extern const TClass TCheckUpdateFormClass;

class TCheckUpdateForm : public TStdDlgForm {
public:
    explicit TCheckUpdateForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TCheckUpdateFormClass; }

    TLabel* Lbl1 = nullptr;
    TCheckBox* AutoBx = nullptr;
    TLabel* Lbl2 = nullptr;
    TMemo* DetailsMemo = nullptr;
    TLabel* Lbl3 = nullptr;
    TButton* MoreBtn = nullptr;
    // The release page "Update >" opens.
    std::u16string ReleasePage;
    bool Checked = false;
    bool Fetching = false;  // the list is on its way

    // Continue: fetch the list on a worker (Cancel stops it) and read it; true when the dialog
    // stays open with a newer release.
    bool ContinueBtnClick();
    void MoreBtnClick();
    void UpdtBtnClick();

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// Copies the files of newer installations listed in "Update.log" into the user's folders and
// refreshes the per-user data (once per installation). `registerAssociations` (the file
// associations by default) runs when a newer installation is found.
void RefreshInstalledUserFiles(const std::function<void()>& registerAssociations = nullptr);
// The install stamp of a file: the double in its first 8 bytes, 0 when missing or short.
double ReadInstallStamp(const std::u16string& file);
