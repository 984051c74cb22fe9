#include "shell/startup/CheckForUpdate.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "framework/App.h"
#include "framework/CodePages.h"
#include "framework/forms/DlgButtons.h"
#include "framework/forms/Forms.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "platform/Nls.h"
#include "platform/core/Ascii.h"
#include "shell/settings/IniFile.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/folders/TempFiles.h"
#include "shell/WebLinks.h"
#include "shell/folders/FolderTree.h"
#include "shell/sound/SoundManager.h"
#include "shell/startup/FileAssociations.h"
#include "shell/startup/HttpDownload.h"
#include "framework/Format.h"

const TClass TCheckUpdateFormClass{"TCheckUpdateForm", &TStdDlgFormClass, &CreateComponent<TCheckUpdateForm>,
                                   {}, {}, {}};

namespace {

constexpr std::uint32_t kMonthlyCheck = 0x10;
constexpr int kNewReleaseSound = 1002;
constexpr char16_t kUpdateList[] = u"update_quillora_en.txt";
constexpr std::int32_t kNextVersion = kRunningVersion + 1;

const char kNewVersionFormat[] =
    "Version %s of Quillora is available.\rCompared to your current version of Quillora, this latest version of "
    "Quillora contains the following changes:";
const char kNoUpdateHost[] =
    "No update address is set for this copy of Quillora, so it cannot look for a newer version.\r\r"
    "Look for new releases where you obtained the program.";
const char kLatestVersion[] = "You are using the latest version of Quillora.\r\rPlease try checking at a later date.";
const char kBetaQuestion[] =
    "You are using the latest public version of Quillora.\r\rBut a new beta version of Quillora - %s - is available "
    "for download from our site.\r\rWould you like to visit the Betatesting page of the Quillora site for information "
    "on this new beta version?";

bool IsHttpsAddress(const std::u16string& address) {
    if (address.size() <= 8)
        return false;
    std::u16string scheme = address.substr(0, 8);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; });
    return scheme == u"https://" && address.find_first_of(u" \"<>\\") == std::u16string::npos;
}

// "Update_URL": a path on the update host, or an https address of its own.
std::u16string ReleasePageOf(const std::u16string& value, const std::u16string& host) {
    if (value.empty())
        return {};
    if (IsHttpsAddress(value))
        return value;
    if (HasUrlScheme(value) || value.find(u':') != std::u16string::npos || host.empty())
        return {};
    std::u16string path = value;
    while (!path.empty() && path[0] == u'/')
        path.erase(0, 1);
    const std::u16string page = u"https://" + host + u"/" + path;
    return IsHttpsAddress(page) ? page : std::u16string();
}

std::u16string ShortDate(std::int32_t yyyymmdd) {
    SYSTEMTIME date{};
    date.wYear = static_cast<WORD>(yyyymmdd / 10000);
    date.wMonth = static_cast<WORD>(yyyymmdd / 100 % 100);
    date.wDay = static_cast<WORD>(yyyymmdd % 100);
    char16_t text[80] = {};
    if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, text, 80) <= 0)
        return Utf8ToWide(std::to_string(yyyymmdd));
    return text;
}

std::u16string ReplaceBars(std::u16string text) {
    for (std::size_t at = text.find(u"||"); at != std::u16string::npos; at = text.find(u"||", at + 2))
        text.replace(at, 2, u"\r\n");
    return text;
}

}  // namespace

std::u16string UpdateHost() {
    std::u16string host = Options().UpdateHost;
    host.erase(std::remove(host.begin(), host.end(), u' '), host.end());
    return host;
}

TUpdateList ReadUpdateList(const std::u16string& file, const std::u16string& host) {
    TUpdateList list;
    TIniFile ini(file, true, false);
    ini.OpenSection("General");
    const int count = ini.ReadIntegerFull("Update_Count", 0);
    list.releasePage = ReleasePageOf(ini.ReadWideString("Update_URL", u""), host);
    list.betaVersion = ini.ReadWideString("Beta_Version", u"");
    const std::u16string beta = ini.ReadWideString("Beta_URL", u"");
    if (IsHttpsAddress(beta))
        list.betaPage = beta;
    for (int n = 1; n <= std::min(count, 1000); ++n) {
        ini.OpenSection("Update_" + std::to_string(n));
        const std::u16string version = ini.ReadWideString("Version", kRunningVersionText);
        if (!list.newer && VersionTextToNumber(version) <= kRunningVersion)
            continue;
        list.newer = true;
        const std::int32_t released = ini.ReadIntegerFull("Release_Date", 0);
        const std::u16string entry = u"Version " + version + u" (released on " + ShortDate(released) + u")\r\n-------\r\n" +
                                     ReplaceBars(ini.ReadWideString("Details", u"")) + u"\r\n\r\n";
        list.details = entry + list.details;
        list.latestVersion = version;
    }
    return list;
}

bool IsUpdateCheckDueOn(std::int32_t today) {
    const TOptions& o = Options();
    return (o.GeneralFlags & kMonthlyCheck) && today - o.LastChkForUpd > 29 && InternetFunctionsLoaded() &&
           !UpdateHost().empty();
}

bool IsUpdateCheckDue() { return IsUpdateCheckDueOn(TodayDayNumber()); }

void TCheckUpdateForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    Lbl1 = FindComponentAs<TLabel>(this, "Lbl1");
    AutoBx = FindComponentAs<TCheckBox>(this, "AutoBx");
    Lbl2 = FindComponentAs<TLabel>(this, "Lbl2");
    DetailsMemo = FindComponentAs<TMemo>(this, "DetailsMemo");
    Lbl3 = FindComponentAs<TLabel>(this, "Lbl3");
    MoreBtn = FindComponentAs<TButton>(this, "MoreBtn");
    if (ButtonRow) {
        if (TDlgButton* ok = ButtonRow->Button(dbOk))
            ok->SetTextW(u"Continue >");
        if (TDlgButton* cancel = ButtonRow->Button(dbCancel))
            cancel->SetTextW(u"Close");
    }
    if (AutoBx)
        AutoBx->SetChecked(Options().GeneralFlags & kMonthlyCheck);
    if (MoreBtn)
        MoreBtn->OnClick = [this](TObject*) { MoreBtnClick(); };
}

bool TCheckUpdateForm::OkAccepted() {
    if (Fetching)
        return false;
    if (Checked) {
        UpdtBtnClick();
        return true;
    }
    return !ContinueBtnClick();
}

bool TCheckUpdateForm::ContinueBtnClick() {
    const std::u16string host = UpdateHost();
    if (host.empty()) {
        // Nothing to contact: this copy was built without an update address.
        ShowInfoMessage(kNoUpdateHost);
        return false;
    }
    if (ButtonRow)
        if (TDlgButton* cancel = ButtonRow->Button(dbCancel))
            cancel->SetTextW(u"Cancel");
    const std::u16string file = MakeTempFileNameOfKind(0);
    // While the list comes, the introduction says whom the program is contacting.
    const std::u16string introduction = Lbl1 ? Lbl1->GetTextW() : std::u16string();
    if (Lbl1) {
        Lbl1->SetTextW(u"Contacting remote host " + host + u". Please wait...");
        if (Lbl1->HasWindow())
            UpdateWindow(Lbl1->Handle());
    }
    // The list comes on a worker while the dialog keeps handling messages, so that Cancel (or
    // closing the window) stops a slow or silent server at once; a second OK does nothing.
    const int pressed = ModalResult;
    ModalResult = mrNone;
    Fetching = true;
    TDlgButton* ok = ButtonRow ? ButtonRow->Button(dbOk) : nullptr;
    if (ok)
        ok->SetEnabled(false);
    const bool fetched = DownloadWhileServing(u"https", host, kUpdateList, file, nullptr, 0,
                                              [this] { return ModalResult != mrNone; });
    if (ok)
        ok->SetEnabled(true);
    Fetching = false;
    const bool cancelled = ModalResult != mrNone;
    if (!cancelled)
        ModalResult = pressed;
    if (Lbl1)
        Lbl1->SetTextW(introduction);
    // Back on the first page, the button closes again.
    auto closeCaption = [this] {
        if (ButtonRow)
            if (TDlgButton* cancel = ButtonRow->Button(dbCancel))
                cancel->SetTextW(u"Close");
    };
    if (!fetched || cancelled) {
        // A list that came in just as the user cancelled is not read.
        std::error_code error;
        std::filesystem::remove(std::filesystem::path(WideToUtf8(file)), error);
        closeCaption();
        return false;
    }
    const TUpdateList list = ReadUpdateList(file, host);
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(WideToUtf8(file)), error);
    if (list.newer) {
        ReleasePage = list.releasePage;
        Checked = true;
        if (Lbl1)
            Lbl1->Hide();
        if (AutoBx)
            AutoBx->Hide();
        if (Lbl2) {
            Lbl2->SetTextW(Utf8ToWide(FormatWideText(kNewVersionFormat, list.latestVersion)));
            Lbl2->Show();
        }
        if (DetailsMemo) {
            DetailsMemo->SetTextW(list.details);
            DetailsMemo->Show();
        }
        if (Lbl3)
            Lbl3->Show();
        if (MoreBtn)
            MoreBtn->Show();
        if (ButtonRow)
            if (TDlgButton* ok = ButtonRow->Button(dbOk)) {
                ok->SetTextW(u"Update >");
                FocusOn(ok);
            }
        BaseFormServices().PlayEventSound(kNewReleaseSound);
        return true;
    }
    if (VersionTextToNumber(list.betaVersion) >= kNextVersion && !list.betaPage.empty()) {
        if (ShowMessageBox(FormatWideText(kBetaQuestion, list.betaVersion), 3, 3) == 6)
            OpenLinkTarget(list.betaPage);
    } else {
        ShowInfoMessage(kLatestVersion);
    }
    closeCaption();
    return false;
}

void TCheckUpdateForm::MoreBtnClick() {
    const std::u16string host = UpdateHost();
    if (!host.empty())
        OpenLinkTarget(u"https://" + host + u"/en/news/release_notes.php?v=" + kRunningVersionText);
}

void TCheckUpdateForm::UpdtBtnClick() {
    // The release's own page offers the download; nothing is fetched or run here.
    if (!ReleasePage.empty())
        OpenLinkTarget(ReleasePage);
}

void RunUpdateCheck() {
    RegisterStdControls();
    RegisterClass(TCheckUpdateFormClass);
    std::unique_ptr<TCheckUpdateForm> dialog(CreateForm<TCheckUpdateForm>(nullptr));
    dialog->RunModal();
    if (dialog->AutoBx) {
        TOptions& o = Options();
        o.GeneralFlags = dialog->AutoBx->Checked() ? (o.GeneralFlags | kMonthlyCheck) : (o.GeneralFlags & ~kMonthlyCheck);
    }
    Options().LastChkForUpd = TodayDayNumber();
}

// ---- The refresh of the user's files after an installation

namespace {

bool ReadStampHex(const std::string& digits, double& stamp) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) {
        const std::string pair = digits.substr(static_cast<std::size_t>(i) * 2, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        bytes[i] = static_cast<unsigned char>(std::stoi(pair, nullptr, 16));
    }
    std::memcpy(&stamp, bytes, 8);
    return true;
}

// The target below the user files folder for the rest of a listed path; empty when the rest
// climbs out, is absolute, or meets a link on the way.
std::filesystem::path SafeTarget(const std::filesystem::path& root, const std::u16string& rest) {
    const std::filesystem::path relative(WideToUtf8(rest));
    if (rest.empty() || relative.is_absolute())
        return {};
    std::filesystem::path target = root;
    for (const auto& part : relative.lexically_normal()) {
        const std::string name = part.string();
        if (name == ".." || name.empty() || name == "/")
            return {};
        if (name == ".")
            continue;
        target /= part;
        std::error_code error;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error)))
            return {};
    }
    return target == root ? std::filesystem::path() : target;
}

void CopyListedFile(const std::u16string& line, const std::u16string& publicFolder, const std::filesystem::path& userFiles) {
    std::u16string path = line;
    bool keepExisting = false;
    if (!path.empty() && path.back() == u'!') {
        path.erase(path.size() >= 2 ? path.size() - 2 : 0);
        keepExisting = true;
    }
    if (!platform::StartsWithAsciiNoCase(path, publicFolder))
        return;
    const std::filesystem::path source(WideToUtf8(path));
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(source, error)))
        return;
    const std::filesystem::path target = SafeTarget(userFiles, path.substr(publicFolder.size()));
    if (target.empty())
        return;
    if (keepExisting && std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        return;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error)
        return;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error);
}

}  // namespace

double ReadInstallStamp(const std::u16string& file) {
    std::ifstream in(std::filesystem::path(WideToUtf8(file)), std::ios::binary);
    char bytes[8];
    if (!in.read(bytes, 8))
        return 0;
    double stamp = 0;
    std::memcpy(&stamp, bytes, 8);
    return stamp;
}

void RefreshInstalledUserFiles(const std::function<void()>& registerAssociations) {
    MutedSounds muted;
    // Nothing is made or read unless an installer left its stamp.
    const std::u16string common = GetProgramFolder(kCommonDataFolder);
    if (common.empty() || ReadInstallStamp(common + u"Hidden/install_stamp") == 0)
        return;
    const std::u16string userData = GetProgramFolder(kUserDataFolder);
    const std::u16string hiddenCommon = GetProgramFolder(kHiddenCommonDataFolder);
    if (userData.empty() || hiddenCommon.empty())
        return;
    const double userStamp = ReadInstallStamp(userData + u"install_stamp");
    if (!(ReadInstallStamp(hiddenCommon + u"install_stamp") > userStamp))
        return;
    if (registerAssociations)
        registerAssociations();
    else
        RegisterFileAssociations();
    std::ifstream in(std::filesystem::path(WideToUtf8(GetProgramFolder(kCommonDataFolder) + u"Update.log")),
                     std::ios::binary);
    const std::u16string publicFolder = GetProgramFolder(kPublicCommonDataFolder);
    const std::filesystem::path userFiles(WideToUtf8(GetProgramFolder(kUserFilesFolder)));
    bool inBlock = false, newer = false;
    std::string line;
    while (in && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '*') {
            double stamp = 0;
            inBlock = line.size() == 17 && ReadStampHex(line.substr(1), stamp);
            newer = inBlock && stamp > userStamp;
            continue;
        }
        if (inBlock && newer && !line.empty() && !publicFolder.empty())
            CopyListedFile(AnsiToWideCP(line, 1252), publicFolder, userFiles);
    }
    CopyFolderTree(hiddenCommon, userData, true, false);
}
