// The Tools commands: factory settings, installing, the mouse tool modes and the move to the
// next misspelling.
#include <algorithm>

#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "commands/CustomizeToolbars.h"
#include "commands/EditCommands.h"
#include "commands/FormatBrushPickup.h"
#include "commands/HotKeys.h"
#include "commands/FileToolsInternal.h"
#include "editing/EditingEntry.h"
#include "editing/SymbolsAndEnvelopes.h"
#include "files/FileFlow.h"
#include "framework/SysUtils.h"
#include "model/Document.h"

namespace commands {

namespace {

using model::TDoc;

// The restart runs the program with default settings saved under the settings file's name;
// the arguments travel as a vector, so no name can add switches of its own.
void FactorySettings() {
    // Nothing has been changed yet at this point, so declining the dialog leaves the program as it
    // was.
    if (!Dialogs().FactorySettings())
        return;
    std::u16string name = Shell().SettingsFileNameSwitch();
    if (name.empty())
        name = u"Quillora.ini";
    const std::vector<std::u16string> arguments = {u"-dls", u"-sfn", name};
    // The restart is arranged before the window closes, since closing may end the program. If the
    // window stays open the arrangement is withdrawn; otherwise a later, ordinary exit would
    // restart with default settings.
    Shell().SetRestartAfterExit(arguments);
    if (!Shell().CloseMainWindow())
        Shell().ClearRestartAfterExit();
}

// Switches the mouse to the tool of a command from 700 to 706, the mode being the id less 700, so
// 704 gives mode 4. Choosing the tool already in use goes back to Normal.
void SetMouseTool(TCommandManager& manager, CommandId id) {
    const int current = Shell().MouseMode();
    // While the Format Brush is active, 704 and 705 do not change the tool. They overwrite one
    // colour of the picked-up formats with kMixed, the background for 704 and the text colour for
    // 705, and the brush stays on.
    if (current == MouseMode::FormatBrush && (id == 704 || id == 705)) {
        model::CharFormat chars;
        model::ParFormat paragraph;
        if (Shell().FormatBrushFormats(chars, paragraph)) {
            chars[id == 704 ? model::CharSlot::BackColor : model::CharSlot::TextColor] = model::kMixed;
            Shell().SetFormatBrushFormats(chars, paragraph);
        }
        return;
    }
    int mode = id - 700;
    if (mode == current)
        mode = MouseMode::Normal;
    TDoc* document = manager.GetCommandTargetDoc();
    // The mode has already become Normal if the brush was being switched off, so formats are
    // picked up just when it is switched on.
    if (mode == MouseMode::FormatBrush && document)
        PickUpFormatBrush(*document);
    // With a selection the colour is applied at once instead of arming the tool. The operation
    // kind is set on the document before the command runs, and Normal is set again afterwards, so
    // the mouse ends there whatever the command did to the mode.
    if ((mode == MouseMode::Highlight || mode == MouseMode::FontColor) && document && document->HasSelection()) {
        Shell().SetMouseMode(MouseMode::Normal);
        document->operationKindOverride = static_cast<std::uint8_t>(
            mode == MouseMode::Highlight ? editing::OperationKind::Highlight : editing::OperationKind::FontColor);
        manager.ExecuteCommand(mode == MouseMode::Highlight ? 12500 : 12520);
        Shell().SetMouseMode(MouseMode::Normal);
        return;
    }
    Shell().SetMouseMode(mode);
}

// The word list is closed through its own call; no key presses are simulated.
void NextMisspelling() {
    // A request already reported as made ends the call, so repeated commands do not pile up
    // further requests.
    if (Shell().NextMisspellingRequested())
        return;
    Shell().HidePowerType();
    Shell().RequestNextMisspelling();
    Shell().RegisterSystemHotKeys(845);
}

int Ask(int kind, const std::u16string& text, int buttons, bool optional = false) {
    return files::GetFileFlow().Message(kind, text, buttons, optional);
}

constexpr std::uint16_t kNoProofing = 1024;
constexpr int kSpellcheckOptionsPage = 5;
// Longer entries do not fit the Vivir Uded list.
constexpr std::size_t kMaxVivirUdedText = 63;

// Tells the user why there is no word list for the language. The name is passed twice because the
// second text has two places for it.
void NoSpellchecker(std::uint16_t language) {
    const std::u16string name = Proofing().LanguageName(language);
    Ask(files::FlowMessage::Information,
        language == kNoProofing
            ? u"Vivir Uded is not available for text fragments marked with the \"<none>\" language."
            : files::FormatFlowText(u"Vivir Uded is not available for the \"%s\" language because you do not have a "
                                    u"spellchecker for this language. Please install a spellchecker for \"%s\" first.",
                                    name, name),
        files::FlowButtons::Ok);
}

std::size_t Capitals(const std::u16string& text) {
    std::size_t count = 0;
    for (char16_t c : text)
        count += IsUpperCharW(c) ? 1 : 0;
    return count;
}

// The form a new entry takes: lower case when the spellchecker knows it so, else the capitals
// of the spellchecker's suggestion for it, else as typed.
std::u16string NewEntryForm(std::uint16_t language, const std::u16string& text) {
    const std::u16string lower = LowerCaseW(text);
    // Text typed in lower case returns here without a question to the spellchecker.
    if (lower == text || Proofing().IsSpeltCorrectly(language, lower))
        return lower;
    const std::u16string suggestion = Proofing().FirstSuggestion(language, lower);
    // The suggestion is used for its capitals alone, so it must have the same letters. For
    // "PARIS", if "paris" is not accepted and the suggestion is "Paris", the entry becomes
    // "Paris"; a suggestion of another word leaves "PARIS".
    if (!suggestion.empty() && CompareLocaleIgnoreCaseW(suggestion.c_str(), text.c_str()) == 0)
        return suggestion;
    return text;
}

// Adds the text of each selected range to the list of the selection's language, or counts one more
// use when the list has it in some capitalisation. The one language read here serves all the
// ranges.
void AddToVivirUded(TDoc& document) {
    model::CharFormat chars;
    document.GetFragmentCharAttrs(*document.selection, chars);
    const auto language = static_cast<std::uint16_t>(chars[model::CharSlot::Language]);
    std::vector<VivirUdedEntry>* list = Proofing().VivirUdedList(language);
    if (!list) {
        NoSpellchecker(language);
        return;
    }
    // Lives to the end of the function, so it spans the comparisons in the loop and those in
    // NewEntryForm.
    ScopedCompareLocale locale(language);
    for (int i = document.selection->Count() - 1; i >= 0; --i) {
        std::u16string text;
        document.GetRangeTextW(document.selection->GetRange(i), 0, text);
        // Leading spaces go before the length is measured; trailing ones stay. Text made of spaces
        // alone becomes empty and is passed over below.
        text.erase(0, text.find_first_not_of(u' ') == std::u16string::npos ? text.size() : text.find_first_not_of(u' '));
        // 63 characters pass and 64 bring the warning. The loop then stops, but the ranges handled
        // before, which are the later ones in the selection, keep their entries.
        if (text.size() > kMaxVivirUdedText) {
            Ask(files::FlowMessage::Warning,
                files::FormatFlowText(u"The string that you want to add to Vivir Uded is overlong. The maximum allowed "
                                      u"is %s characters.",
                                      u"63"),
                files::FlowButtons::Ok);
            break;
        }
        if (text.empty())
            continue;
        auto same = std::find_if(list->begin(), list->end(), [&](const VivirUdedEntry& entry) {
            return CompareLocaleIgnoreCaseW(entry.text.c_str(), text.c_str()) == 0;
        });
        if (same != list->end()) {
            ++same->uses;
            // The form with fewer capitals wins: "the" replaces a stored "The", while "THE" merely
            // raises its count.
            if (Capitals(text) < Capitals(same->text))
                same->text = text;
        } else {
            list->push_back({NewEntryForm(language, text), 1});
        }
    }
    // Reached after an overlong text as well, so entries added before the warning are still
    // reported as a change.
    Proofing().MarkVivirUdedListChanged(language);
}

// Tools > Vivir Uded: the typed words and phrases of the cursor language's spellchecker in the
// list editor with the Vivir Uded options; Cancel puts the options back as they were.
void EditVivirUded(TDoc& document) {
    model::CharFormat chars;
    document.GetCharAttrsAt(document.cursor, chars);
    // When the language at the cursor is mixed, the position one past the start of the first
    // selected range is asked instead. This has to come before the slot is narrowed to 16 bits.
    if (chars[model::CharSlot::Language] == model::kMixed && document.HasSelection()) {
        model::DocPosition after = document.selection->GetRange(0).start;
        ++after.offset;
        document.GetCharAttrsAt(after, chars);
    }
    const auto language = static_cast<std::uint16_t>(chars[model::CharSlot::Language]);
    std::vector<VivirUdedEntry>* list = Proofing().VivirUdedList(language);
    if (!list) {
        NoSpellchecker(language);
        return;
    }
    MenuHost& host = MenuServices();
    // These settings are read before the dialog opens because it can change them while it is open;
    // the Cancel branch needs the earlier values.
    const std::int32_t on = Shell().Option(CommandOption::VivirUded);
    const std::int32_t restore = Shell().Option(CommandOption::VivirUdedRestore);
    const bool collect = host.CollectWords(), exclude = host.ExcludeProtectedDocuments();
    const int length = host.SuggestionAddedLength();
    std::vector<std::u16string> words;
    // The editor gets the words without their counts, which are matched up again afterwards.
    for (const VivirUdedEntry& entry : *list)
        words.push_back(entry.text);
    const std::u16string caption = files::FormatFlowText(u"Vivir Uded - %s", Proofing().LanguageName(language));
    if (!Dialogs().EditVivirUdedList(caption, words)) {
        Shell().SetOption(CommandOption::VivirUded, on);
        Shell().SetOption(CommandOption::VivirUdedRestore, restore);
        host.SetCollectWords(collect);
        host.SetExcludeProtectedDocuments(exclude);
        host.SetSuggestionAddedLength(length);
        return;
    }
    // Words kept keep their counts; new ones start at one.
    std::vector<VivirUdedEntry> edited;
    for (const std::u16string& word : words) {
        // The match is exact, capitals included: "the" with 7 uses keeps 7, but edited to "The" it
        // starts again at 1. The old list is searched here, so it may be replaced only after the
        // loop.
        auto kept = std::find_if(list->begin(), list->end(), [&](const VivirUdedEntry& entry) { return entry.text == word; });
        edited.push_back({word, kept != list->end() ? kept->uses : 1});
    }
    *list = std::move(edited);
    // Accepting the dialog clears the reminder that ToggleSpellcheckAsYouType sets, so that
    // command will not offer to enable the feature again on its account.
    Shell().SetOption(CommandOption::VivirUdedRestore, 0);
    Proofing().MarkVivirUdedListChanged(language);
}

// The spellcheck manager's current problem selected in the document; false without one.
bool SelectProblem(TDoc& document, int& paragraph, int& start) {
    int length = 0;
    // The range is checked against the document as it stands before anything is moved. In a
    // paragraph of length 8, start 5 with length 3 is accepted and length 4 is refused. After a
    // false result the two outputs must not be used.
    if (!MenuServices().MisspellingRange(paragraph, start, length) || paragraph < 0 ||
        paragraph >= document.ParagraphCount() || start < 0 || length <= 0 ||
        start + length > document.ParLength(paragraph))
        return false;
    // The cursor goes to the end of the word, where the selection made next also ends.
    document.cursor.paragraph = paragraph;
    document.cursor.offset = start + length;
    document.SetSelection(paragraph, start, 0, start + length, paragraph);
    return true;
}

// Spellcheck Dialog from the spelling menu: the dialog starts on the misspelt word, and the
// cursor goes back to the word's start afterwards. Change All there asks to check the whole
// document, which then follows.
void SpellcheckFromProblem(TCommandManager& manager, TDoc& document) {
    int paragraph = 0, start = 0;
    if (!SelectProblem(document, paragraph, start))
        return;
    // The result is dropped on purpose: it takes away any earlier request, so the one tested at
    // the end comes from the dialog run below.
    Proofing().TakeWholeSpellcheckRequest();
    {
        manager.flags |= CommandFlag::SpellcheckAtCursor;
        // The destructor clears the flag on leaving the block, even by an exception, so the
        // whole-document run further down goes without it.
        struct Clear {
            TCommandManager& m;
            ~Clear() { m.flags &= ~CommandFlag::SpellcheckAtCursor; }
        } clear{manager};
        manager.ExecuteCommand(800);
    }
    // The dialog may have shortened or removed paragraphs, so the remembered place is checked
    // again. With start 9 and a paragraph now of length 6, the cursor goes to offset 5.
    if (paragraph < document.ParagraphCount())
        document.MoveCursorTo(model::DocPosition{paragraph, std::min(start, document.ParLength(paragraph) - 1), 0, -1},
                              1, 0);
    if (Proofing().TakeWholeSpellcheckRequest())
        manager.ExecuteCommand(800);
}

// Handles 816, which adds the problem word to the custom dictionary, and 817, which opens the
// dictionary for editing at that word.
void CustomDictionary(CommandId id) {
    ProofingPort& proofing = Proofing();
    if (!proofing.HasCustomDictionary() &&
        Ask(files::FlowMessage::Question,
            files::FormatFlowText(u"No custom dictionary is currently available for this language (%s). Would you "
                                  u"like to create one?",
                                  proofing.LanguageName(proofing.ProblemLanguage())),
            files::FlowButtons::YesNo) == files::FlowAnswer::Yes)
        proofing.CreateCustomDictionary();
    // Asked a second time because the user may have declined, or creating the dictionary may not
    // have produced one.
    if (!proofing.HasCustomDictionary())
        return;
    if (id == 816)
        proofing.AddToCustomDictionary(proofing.ProblemWord());
    else
        proofing.EditCustomDictionary(proofing.ProblemWord());
}

// The language at the cursor, else (mixed) the language of the character after the selection
// start.
std::uint16_t CursorLanguage(TDoc& document) {
    model::CharFormat chars;
    document.GetCharAttrsAt(document.cursor, chars);
    return static_cast<std::uint16_t>(chars[model::CharSlot::Language]);
}

// Returns false when the command ends without refresh.
bool ToggleSpellcheckAsYouType() {
    ShellPort& shell = Shell();
    // Taken before the option changes, since both the switch and the offer at the end depend on
    // the former state.
    const bool on = shell.Option(CommandOption::SpellcheckAsYouType) != 0;
    if (on && shell.Option(CommandOption::VivirUded)) {
        if (Ask(files::FlowMessage::Question,
                u"Spellcheck-As-You-Type is required by the Quillora Vivir Uded feature (Tools | Vivir Uded). "
                u"Disabling Spellcheck-As-You-Type will also disable Vivir Uded.\r\rDo you still want to disable "
                u"Spellcheck-As-You-Type?",
                files::FlowButtons::YesNo, true) != files::FlowAnswer::Yes)
            return false;
        // Records that Vivir Uded went off along with spellchecking, which is what the offer below
        // looks for when spellchecking is turned on again.
        shell.SetOption(CommandOption::VivirUded, 0);
        shell.SetOption(CommandOption::VivirUdedRestore, 1);
    }
    shell.SetOption(CommandOption::SpellcheckAsYouType, on ? 0 : 1);
    // The new option value has to be in place before the documents are rechecked and laid out
    // again.
    Proofing().RecheckDocuments();
    shell.RelayoutAllWindows();
    // Offered just after turning spellchecking on, and if this command or its like had turned
    // Vivir Uded off before. Any answer but Yes leaves the reminder set, so the question returns
    // the next time.
    if (!on && !shell.Option(CommandOption::VivirUded) && shell.Option(CommandOption::VivirUdedRestore) &&
        Ask(files::FlowMessage::Question,
            u"Spellcheck-As-You-Type is now enabled. Would you like to also enable the Quillora Vivir Uded feature "
            u"(Tools | Vivir Uded)?",
            files::FlowButtons::YesNo, true) == files::FlowAnswer::Yes) {
        shell.SetOption(CommandOption::VivirUded, 1);
        shell.SetOption(CommandOption::VivirUdedRestore, 0);
    }
    return true;
}

// Toggle automatic hyphenation: the document's hyphenation settings with the automatic byte
// inverted, as one undoable change.
void ToggleAutomaticHyphenation(TDoc& doc) {
    editing::ChangeHyphenationOptionsArguments args;
    args.options.autoHyphenation = doc.autoHyphenation ? 0 : 1;
    // The operation carries the full set of options, so the other three are copied from the
    // document; otherwise the arguments' own initial values would go in their place.
    args.options.hyphenateCapitals = doc.hyphenateCapitals;
    args.options.hyphenationZone = doc.hyphenationZone;
    args.options.hyphenationLimit = doc.hyphenationLimit;
    doc.PerformOperation(editing::EditAction::ChangeHyphenationOptions, &args);
}

// Hyphenation: the options dialog on the document's settings applies them, and may go on to
// hyphenate the selection or the current story word by word.
void Hyphenation(TDoc& doc) {
    // The dialog works on a copy, so a choice other than 0 or 2 leaves the document's settings
    // alone. Choice 0 applies them as one operation, and 2 hands them to the manual hyphenation.
    editing::HyphenationOptions options;
    options.autoHyphenation = doc.autoHyphenation;
    options.hyphenateCapitals = doc.hyphenateCapitals;
    options.hyphenationZone = doc.hyphenationZone;
    options.hyphenationLimit = doc.hyphenationLimit;
    const int choice = Proofing().ShowHyphenationOptions(options.autoHyphenation, options.hyphenateCapitals,
                                                         options.hyphenationZone, options.hyphenationLimit,
                                                         CursorLanguage(doc));
    if (choice == 0) {
        editing::ChangeHyphenationOptionsArguments args;
        args.options = options;
        doc.PerformOperation(editing::EditAction::ChangeHyphenationOptions, &args);
    } else if (choice == 2) {
        editing::HyphenateManually(doc, options);
    }
}

}  // namespace

// Runs the command of the frame and returns false when no branch takes it. The need for a target
// document is part of the conditions, so a command such as 800 without a document also ends in
// false. Order matters for 860: the installed AutoCorrect port is tried first and the proofing
// port serves when there is none.
bool RunToolsCommand(const ExecutionFrame& frame) {
    const CommandId id = frame.id;
    if (id >= 700 && id <= 706)
        SetMouseTool(*frame.manager, id);
    else if (id == 647)
        FactorySettings();
    else if (id == 660)
        Shell().RunInstallDialog();
    else if (id == 845)
        NextMisspelling();
    else if (id == 642 && HotKeyManagerExists())
        ShowHotKeysDialog();
    else if (id == 620)
        Dialogs().QuickPersonalisation();
    else if (id == 640 || id == 831)
        Dialogs().Options(id == 831 ? kSpellcheckOptionsPage : -1);
    else if (id == 641)
        Shell().SoundsDialog();
    else if (id == 643)
        Dialogs().FormatsAndTemplates();
    else if (id == 644)
        Dialogs().StatusBarSettings();
    else if (id == 645 || id == 646)
        ShowCustomizeToolbars();
    else if (id == 816 || id == 817)
        CustomDictionary(id);
    else if (id == 819)
        Proofing().AutoCorrectOptions(Proofing().ProblemLanguage(), Proofing().ProblemWord());
    else if (id == 860 && frame.manager->GetCommandTargetDoc() && InstalledAutoCorrectPort())
        InstalledAutoCorrectPort()->ShowOptions(CursorLanguage(*frame.manager->GetCommandTargetDoc()), {});
    else if (id == 860 && frame.manager->GetCommandTargetDoc())
        Proofing().AutoCorrectOptions(CursorLanguage(*frame.manager->GetCommandTargetDoc()), {});
    else if (id == 850 && frame.manager->GetCommandTargetDoc() && InstalledAutoCorrectPort())
        InstalledAutoCorrectPort()->AutoCorrectDocument(*frame.manager->GetCommandTargetDoc());
    else if (id == 800 && frame.manager->GetCommandTargetDoc())
        Proofing().Spellcheck(*frame.manager->GetCommandTargetDoc());
    else if (id == 890)
        Proofing().ShowOverusedWords();
    else if (id == 870 && frame.manager->GetCommandTargetDoc())
        Hyphenation(*frame.manager->GetCommandTargetDoc());
    else if (id == 875 && frame.manager->GetCommandTargetDoc())
        ToggleAutomaticHyphenation(*frame.manager->GetCommandTargetDoc());
    else if (id == 813 || id == 814) {
        if (id == 813)
            Proofing().IgnoreWord(Proofing().ProblemWord());
        else
            Proofing().ClearIgnoredWords();
        // Both commands change which words count as misspelt, so the documents are checked again
        // in either case.
        Proofing().RecheckDocuments();
    } else if (id == 864 && frame.manager->GetCommandTargetDoc())
        AddToVivirUded(*frame.manager->GetCommandTargetDoc());
    else if (id == 822 && frame.manager->GetCommandTargetDoc())
        SpellcheckFromProblem(*frame.manager, *frame.manager->GetCommandTargetDoc());
    else if (id == 840 && frame.manager->GetCommandTargetDoc()) {
        // Delete Doubled Word: the doubled word goes as a backward deletion does.
        int paragraph = 0, start = 0;
        // The deletion acts on the current selection, so it must run only when the doubled word
        // has been selected; otherwise it would take whatever the user had selected.
        if (SelectProblem(*frame.manager->GetCommandTargetDoc(), paragraph, start))
            DeleteSelection(false);
    } else if (id == 863 && frame.manager->GetCommandTargetDoc())
        EditVivirUded(*frame.manager->GetCommandTargetDoc());
    else if (id == 825) {
        // The user kept spellchecking on: the command counts as handled, but nothing changed, so
        // the refresh is skipped.
        if (!ToggleSpellcheckAsYouType())
            return true;
    } else if (id == 828) {
        Shell().SetOption(CommandOption::UnderlineMisspellings, !Shell().Option(CommandOption::UnderlineMisspellings));
        Shell().RelayoutAllWindows();
    } else
        return false;
    // Common end of the handled commands, including those whose dialog was cancelled; the declined
    // 825 above is the exception.
    Shell().RequestRefresh();
    return true;
}

}  // namespace commands
