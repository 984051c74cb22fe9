// The help manager: help ids map to pages of the program's help site through the "HELPINDEX"
// text table; a page opens in the browser (or from a local copy when the help base address is
// a file address). The base address is a setting ("General" HelpBase); without one help opens
// the pages shipped with the program, and nothing when there are none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class THelpManager {
public:
    THelpManager();
    // Opens the page of the help id; an id without a page does nothing.
    void ShowHelp(int helpId);
    // Opens the base address followed by the page name (none: the help start page). A second
    // request within 3 seconds of the last page opened is dropped.
    void ShowTopic(const std::u16string& page);
    void ShowHelpIndex() { ShowTopic({}); }
    // The page name of a help id, empty when it has none.
    std::u16string PageOf(int helpId) const;

private:
    std::string_view helpIndex_;
    bool opened_ = false;
    std::uint64_t lastOpenTick_ = 0;
};

THelpManager& GetHelpManager();
void FreeHelpManager();
// The folder of the help pages shipped with the program ("help/en/help/" in its data folder),
// empty when its start page is missing there.
std::u16string LocalHelpFolder();
// The help base address with a final "/": the HelpBase setting, else the file:// address of
// LocalHelpFolder; empty when neither is there.
std::u16string HelpBaseAddress();
// The program's web pages: the settings' addresses, else the home site and its news on the
// update host and the tips and support pages of the HelpBase setting (never of the pages
// shipped); empty when none can be made.
enum TProgramWebPage { kHomeSitePage = 0, kNewsPage = 1, kTipsPage = 5, kSupportPage = 6 };
std::u16string ProgramWebPage(int index);
// Opens a web page of the program (see above); one without an address is explained.
void OpenProgramWebPage(int index);
// The millisecond tick the manager reads; empty restores the system's 64-bit tick (tests).
void SetHelpTickSource(std::function<std::uint64_t()> tick);
// Shows the help of an id as the program's commands and dialogs ask for it: 100000 opens the
// contents, any other id its page.
void ShowHelpForId(int helpId);
