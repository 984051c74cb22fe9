#include "shell/HelpManager.h"

#include <memory>

#include "framework/BaseForms.h"
#include "framework/ImageHelpers.h"
#include "framework/Utf8.h"
#include "platform/Time.h"
#include "shell/Options.h"
#include "shell/WebLinks.h"

namespace {

constexpr int kHelpSound = 8300;
constexpr std::uint64_t kRepeatPauseMs = 3000;
constexpr int kContentsCommand = 100000;

std::unique_ptr<THelpManager> instance;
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
    const std::u16string page = PageOf(helpId);
    if (!page.empty())
        ShowTopic(page);
}

void THelpManager::ShowTopic(const std::u16string& page) {
    const std::u16string base = HelpBaseAddress();
    if (base.empty())
        return;
    // The 64-bit tick never wraps, and the first request always opens.
    const std::uint64_t now = Tick();
    if (opened_ && now - lastOpenTick_ < kRepeatPauseMs)
        return;
    OpenLinkTarget(base + page);
    BaseFormServices().PlayEventSound(kHelpSound);
    opened_ = true;
    lastOpenTick_ = now;
}

THelpManager& GetHelpManager() {
    if (!instance)
        instance = std::make_unique<THelpManager>();
    return *instance;
}

void FreeHelpManager() { instance.reset(); }

std::u16string HelpBaseAddress() {
    std::u16string base = Options().HelpBase;
    while (!base.empty() && base.back() == u' ')
        base.pop_back();
    if (!base.empty() && base.back() != u'/')
        base += u'/';
    return base;
}

void SetHelpTickSource(std::function<std::uint64_t()> tick) { tickSource = std::move(tick); }

void ShowHelpForId(int helpId) {
    if (helpId == kContentsCommand)
        GetHelpManager().ShowHelpIndex();
    else
        GetHelpManager().ShowHelp(helpId);
}
