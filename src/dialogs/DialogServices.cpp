#include "dialogs/DialogServices.h"

#include <memory>

#include "commands/CommandPorts.h"
#include "dialogs/Borders.h"
#include "dialogs/BrowseStringList.h"
#include "dialogs/ChooseLang.h"
#include "dialogs/EditTabFrm.h"
#include "dialogs/FntFormat.h"
#include "dialogs/ParFormat.h"
#include "dialogs/InsertSymbolFrm.h"
#include "dialogs/StrListEdit.h"
#include "framework/App.h"
#include "framework/StringLists.h"

namespace dialogs {

namespace {

// Insert > Symbol, the bookmark browser and the language command.
constexpr int kSymbolCommand = 3580, kBookmarkBrowserCommand = 4538, kLanguageCommand = 12440;
// Format > Font, Paragraph, Tabs (and the ruler's tab command) and Borders and Shading.
constexpr int kFontCommand = 12000, kParagraphCommand = 9000, kTabsCommand = 9280, kTabsValueCommand = 209100,
              kBordersCommand = 9285;

// The dialogs built so far; the port stays "not installed" for the commands whose dialogs are
// still to come.
class TDialogsPort : public commands::DialogsPort {
public:
    bool Runs(int command) const override {
        return command == kSymbolCommand || command == kBookmarkBrowserCommand || command == kLanguageCommand ||
               command == kFontCommand || command == kParagraphCommand || command == kTabsCommand ||
               command == kTabsValueCommand || command == kBordersCommand;
    }

    bool ShowTabsDialog(std::int32_t& defaultTab, std::uint16_t& tabTable, std::int32_t select,
                        bool hideDefault) override {
        TabsDialogRecord record{defaultTab, tabTable};
        if (!dialogs::ShowTabsDialog(record, select, hideDefault))
            return false;
        defaultTab = record.defaultTab;
        tabTable = record.tabTable;
        return true;
    }

    bool ShowBordersDialog(std::uint16_t& borders, std::uint32_t& shading, bool mixed) override {
        return dialogs::ShowBordersDialog(borders, shading, mixed);
    }

    bool ShowParagraphFormatDialog(model::ParFormat& format, int mode, int helpContext) override {
        return dialogs::ShowParagraphFormatDialog(format, mode, helpContext);
    }

    bool ShowFontFormatDialog(model::CharFormat& format, int mode, int helpContext) override {
        return dialogs::ShowFontFormatDialog(format, mode, helpContext);
    }

    bool ChooseLanguage(std::uint16_t& language, const std::u16string& title, int flags, int helpContext) override {
        std::uint32_t id = language;
        if (!dialogs::ChooseLanguage(id, flags, title, helpContext))
            return false;
        language = static_cast<std::uint16_t>(id);
        return true;
    }

    bool ShowInsertSymbol(model::TDoc&) override {
        dialogs::ShowInsertSymbol();
        return true;
    }

    // The browser at the centre of the main window; the messages are handled here until it
    // closes, so that the caller gets the pick.
    bool BrowseStringList(const std::vector<std::u16string>& list, std::u16string& picked) override {
        int chosen = -1;
        TBrowseStrListForm* form = BrowseStringListAt(list, {kCentredOnMainWindow, 0}, [&](int index) { chosen = index; });
        while (form && OpenStringBrowser() == form && chosen < 0 && App && !App->Terminated)
            App->HandleOneMessage();
        if (chosen < 0 || chosen >= static_cast<int>(list.size()))
            return false;
        picked = list[static_cast<std::size_t>(chosen)];
        return true;
    }
};

std::unique_ptr<TDialogsPort> port;

}  // namespace

void InstallDialogs() {
    port = std::make_unique<TDialogsPort>();
    commands::InstallDialogsPort(port.get());
}

void FreeDialogs() {
    FreeInsertSymbol();
    commands::InstallDialogsPort(nullptr);
    port.reset();
}

bool EditWordList(const std::u16string& caption, const std::u16string& label, TStrings& words) {
    StringListEdit edit;
    edit.caption = caption;
    edit.label = label;
    return EditStringList(words, edit);
}

}  // namespace dialogs
