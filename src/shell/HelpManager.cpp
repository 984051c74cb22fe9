#include "shell/HelpManager.h"

#include <algorithm>
#include <memory>

#include "framework/forms/BaseForms.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "platform/Time.h"
#include "shell/MessageBoxes.h"
#include "shell/folders/DesktopPlaces.h"
#include "shell/settings/Options.h"
#include "shell/WebLinks.h"
#include "shell/startup/CheckForUpdate.h"

namespace {

constexpr int kHelpSound = 8300;
constexpr std::uint64_t kRepeatPauseMs = 3000;
constexpr int kContentsCommand = 100000;
const char kNoWebPage[] = "No address is set for this web page in this copy of Quillora.";
const char kNoHelpPages[] =
    "The help pages are not available: no address is set for them in this copy of Quillora.\r\r"
    "If you have the help pages, enter their address (a web address, or file:// followed by "
    "their folder) as HelpBase in the [General] section of the program's settings file.";
// The folder of the pages shipped with the program, below its data folder, and the page a
// folder address stands for.
constexpr char16_t kLocalHelpFolder[] = u"help/en/help/";
constexpr char16_t kStartPage[] = u"index.htm";

std::unique_ptr<THelpManager> helpManagerInstance;
std::function<std::uint64_t()> tickSource;

std::uint64_t Tick() { return tickSource ? tickSource() : GetTickCount64(); }

}  // namespace

THelpManager::THelpManager() : helpIndex_(ResourceTextTable("HELPINDEX")) {}

std::u16string THelpManager::PageOf(int helpId) const {
    if (helpId < 0)
        return {};
    return Utf8ToWide(LookupResourceText(helpIndex_, static_cast<std::uint32_t>(helpId)));
}

void THelpManager::ShowHelp(int helpId) {
    // Without a base address no page of any id can open: say so rather than do nothing.
    if (HelpBaseAddress().empty()) {
        ShowInfoMessage(kNoHelpPages);
        return;
    }
    const std::u16string page = PageOf(helpId);
    if (!page.empty())
        ShowTopic(page);
}

void THelpManager::ShowTopic(const std::u16string& page) {
    const std::u16string base = HelpBaseAddress();
    if (base.empty()) {
        ShowInfoMessage(kNoHelpPages);
        return;
    }
    // The 64-bit tick never wraps, and the first request always opens.
    const std::uint64_t now = Tick();
    if (opened_ && now - lastOpenTick_ < kRepeatPauseMs)
        return;
    // A folder of local pages has no server to give its start page for the folder's address.
    const bool local = IsFileAddress(base);
    OpenProgramPage(base + (page.empty() && local ? std::u16string(kStartPage) : page));
    BaseFormServices().PlayEventSound(kHelpSound);
    opened_ = true;
    lastOpenTick_ = now;
}

THelpManager& GetHelpManager() {
    if (!helpManagerInstance)
        helpManagerInstance = std::make_unique<THelpManager>();
    return *helpManagerInstance;
}

void FreeHelpManager() { helpManagerInstance.reset(); }

namespace {

// The HelpBase setting with a final "/", empty when none is set.
std::u16string ConfiguredHelpBase() {
    std::u16string base = Options().HelpBase;
    while (!base.empty() && base.back() == u' ')
        base.pop_back();
    if (!base.empty() && base.back() != u'/')
        base += u'/';
    return base;
}

}  // namespace

std::u16string LocalHelpFolder() {
    const std::u16string data = ProgramDataFolder();
    if (data.empty())
        return {};
    const std::u16string folder = data + kLocalHelpFolder;
    return FileExistsW(folder + kStartPage) ? folder : std::u16string();
}

std::u16string HelpBaseAddress() {
    std::u16string base = ConfiguredHelpBase();
    if (!base.empty())
        return base;
    const std::u16string local = LocalHelpFolder();
    return local.empty() ? local : PathToFileUrl(local);
}

std::u16string ProgramWebPage(int index) {
    const TOptions& o = Options();
    if (index >= 0 && index < static_cast<int>(o.WebPages.size())) {
        std::u16string address = o.WebPages[static_cast<std::size_t>(index)];
        address.erase(std::remove(address.begin(), address.end(), u' '), address.end());
        if (!address.empty())
            return address;
    }
    const std::u16string host = UpdateHost();
    const std::u16string site = host.empty() ? std::u16string() : u"https://" + host + u"/";
    // Tips and support are pages of the help site, which the pages shipped do not stand for.
    const std::u16string help = ConfiguredHelpBase();
    switch (index) {
    case kHomeSitePage: return site;
    case kNewsPage: return site.empty() ? site : site + u"en/news/";
    case kTipsPage: return help.empty() ? help : help + u"tips.htm";
    case kSupportPage: return help.empty() ? help : help + u"support.htm";
    default: return {};
    }
}

void OpenProgramWebPage(int index) {
    const std::u16string address = ProgramWebPage(index);
    if (address.empty())
        ShowInfoMessage(kNoWebPage);
    else
        OpenProgramPage(address);
}

void SetHelpTickSource(std::function<std::uint64_t()> tick) { tickSource = std::move(tick); }

void ShowHelpForId(int helpId) {
    if (helpId == kContentsCommand)
        GetHelpManager().ShowHelpIndex();
    else
        GetHelpManager().ShowHelp(helpId);
}
