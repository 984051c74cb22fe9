/*
 * Keeps the one command manager and builds the texts that menus, tooltips and the customizing
 * lists show for a command. A short hint comes from a resource table or, for a few ids, from the
 * shell's options; the extended hint starts from the short one and adds the hot key, a longer
 * text, and either notes on the current formatting or the reason why the command is unavailable.
 * Commands act on the document on top of a stack of targets, or on the active document when
 * nothing is pushed. The rest chooses paste commands, tidies menu separators and turns clipboard
 * messages into commands.
 */
#include "commands/Command.h"

#include "framework/Menus.h"

#include <algorithm>
#include <cstdio>

#include "commands/CommandInternal.h"
#include "commands/CommandPorts.h"
#include "commands/HotKeys.h"
#include "docwindow/ActiveDocument.h"
#include "framework/FileUtils.h"
#include "framework/Format.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "platform/User.h"

namespace commands {

namespace {

// Null until first use and again after DestroyCommandManager; a later CommandManager() call then
// builds a fresh manager, with its hint tables not yet loaded.
std::unique_ptr<TCommandManager> instance;

// Indexed by the browse object option, so the order must follow the BrowseKind values. Each text
// must start with "Previous", because GetCommandHint swaps exactly those eight letters for "Next".
const char* const kPreviousObject[13] = {
    "Previous find",     "Previous graphic",   "Previous heading", "Previous section",  "Previous page",
    "Previous field",    "Previous hyperlink", "Previous bookmark", "Previous footnote", "Previous endnote",
    "Previous repetition", "Previous overlong sentence", "Previous table"};

// The view points at the resource data without copying it. A missing resource gives an empty view
// rather than an error.
std::string_view HintTable(const char* name) {
    std::size_t size = 0;
    const void* data = LoadResourceData(name, "COMMANDHINTS", size);
    return data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
}

// Puts the same text in place of each %s and %d, so numbers must be converted by the caller first.
// Other percent signs are copied as they stand, and the inserted text is not scanned again, so a
// style name containing "%s" does no harm.
std::string Printf(const char* format, const std::string& a) {
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += a;
            ++p;
        } else if (p[0] == '%' && p[1] == 'd') {
            out += a;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

const char kBrushSentence[] = "Since the Format Brush mode is on, this command changes the formatting borne by the Format Brush.";
const char kExcludedSentence[] = "This formatting attribute is currently excluded from the Format Brush. The Format Brush will not modify the corresponding formatting of document text.";

}  // namespace

// While set, GetCommandExtHint does not explain why a command is unavailable.
bool CustomizeMode = false;

// One shared copy for the whole program, made at the first call; callers get a reference and
// change it in place.
CopiedFontFormat& FontFormatClipboard() {
    static CopiedFontFormat copied;
    return copied;
}

TCommandManager& CommandManager() {
    if (!instance)
        CreateCommandManager();
    return *instance;
}

// Replaces and destroys a manager that already exists, so references from earlier CommandManager()
// calls must not be kept across this.
void CreateCommandManager() { instance = std::make_unique<TCommandManager>(); }

void DestroyCommandManager() { instance.reset(); }

TCommandManager::TCommandManager() = default;
TCommandManager::~TCommandManager() {
    // The manager owns the popup through a raw pointer; deleting null does nothing.
    delete mergedPopup;
}

// --- the command-target document -----------------------------------------------------------

model::TDoc* TCommandManager::GetCommandTargetDoc() const {
    // A pushed null addresses the active document again.
    return !targets_.empty() && targets_.back() ? targets_.back() : docwindow::ActiveDocument();
}

// The stack does not own the document, so it must be popped before the document is destroyed.
// CopyClip, for instance, pushes its hidden document and pops it in a guard's destructor. A pushed
// null hides the targets below it until it is popped.
void TCommandManager::PushCommandTargetDoc(model::TDoc* document) { targets_.push_back(document); }

void TCommandManager::PopCommandTargetDoc() {
    // A pop without a matching push is ignored.
    if (!targets_.empty())
        targets_.pop_back();
}

// --- hints -----------------------------------------------------------------------------------

std::string TCommandManager::GetCommandHotKeyText(CommandId id) const {
    // The hot key manager has the say once it exists; until then the shell supplies the text. A
    // command with several keys shows just the first.
    if (HotKeyManagerExists()) {
        const std::vector<HotKeyCode> keys = HotKeyManager().GetCommandKeys(id);
        return keys.empty() ? std::string() : THotKeyManager::KeyText(keys.front());
    }
    return WideToUtf8(Shell().HotKeyText(id));
}

std::string TCommandManager::GetCommandHint(CommandId id, int flags) {
    // Both tables are loaded together, and the flag is set even when a resource is missing, so
    // loading is not tried again. GetCommandExtHint uses extHints_ without loading it and depends
    // on calling this method first.
    if (!hintsLoaded_) {
        hints_ = HintTable("COMMANDHINTS");
        extHints_ = HintTable("COMMANDEXTHINTS");
        hintsLoaded_ = true;
    }
    // Two ids borrow the text of a sibling command, but the hot key looked up below must still be
    // that of the id asked for: 4537 shows the words of 4531 with its own key.
    const CommandId asked = id;
    if (id == 4537)
        id = 4531;
    else if (id == 5301)
        id = 5300;
    std::string text;
    if (id == 660) {
        text = Shell().Option(CommandOption::PortableCopy) ? "Install to PC" : "Install to removable drive";
    } else if (id == 4225 || id == 4226) {
        const std::int32_t object = Shell().Option(CommandOption::BrowseObject);
        // A value outside the table leaves the text empty, which the check further down handles
        // like any command without a hint.
        if (object >= 0 && object < 13) {
            text = kPreviousObject[object];
            // Only the leading word changes: "Previous table" becomes "Next table".
            if (id == 4226)
                text.replace(0, 8, "Next");
        }
    } else {
        text = LookupResourceText(hints_, static_cast<std::uint32_t>(id));
    }
    if (text.empty())
        return flags & 2 ? std::string() : std::string("Unknown command");
    if (flags & 1) {
        const std::string key = GetCommandHotKeyText(asked);
        if (!key.empty())
            text += " (" + key + ")";
    }
    // Flag 4 names the first category that lists the command and stops there, even if later ones
    // list it too. The search uses the replaced id, so 4537 is looked up as 4531.
    if (flags & 4) {
        for (int c = 0; c < kCategoryCount; ++c) {
            const std::vector<CommandId>& ids = Category(c).ids;
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
                text += " (Category: " + CategoryDisplayName(c) + ")";
                break;
            }
        }
    }
    return text;
}

// Builds the long hint piece by piece, with the caret codes as its markup. helpTopic is purely an
// output: it is reset to 0 at the start and stays 0 when the text names no topic.
std::string TCommandManager::GetCommandExtHint(CommandId id, int& helpTopic) {
    helpTopic = 0;
    if (id == 4537)
        id = 4531;
    else if (id == 5301)
        id = 5300;
    std::string text = "^b" + GetCommandHint(id, 0) + "^d";
    const std::string key = GetCommandHotKeyText(id);
    if (!key.empty())
        text += "     ^b^C" + key + "^d";
    std::string ext = LookupResourceText(extHints_, static_cast<std::uint32_t>(id));
    if (!ext.empty()) {
        // A help topic is written as a number after the last '#', at the very end of the text.
        // "Sets the size.#120" gives topic 120 and leaves "Sets the size."; a '#' followed by
        // nothing or by other characters stays part of the text. The number must fit in an int,
        // since std::stoi throws otherwise.
        const std::size_t hash = ext.rfind('#');
        if (hash != std::string::npos && hash + 1 < ext.size() &&
            ext.find_first_not_of("0123456789", hash + 1) == std::string::npos) {
            helpTopic = std::stoi(ext.substr(hash + 1));
            ext.erase(hash);
        }
        // In this command's text each '%' marks the place of the user's decimal separator, so
        // "10%5" reads "10,5" where that is a comma. The separator can take several bytes in
        // UTF-8, and the search resumes behind it so that inserted text is never matched again.
        if (id == 212200) {
            const std::string separator = WideToUtf8(std::u16string(1, Shell().DecimalSeparator()));
            for (std::size_t at = ext.find('%'); at != std::string::npos; at = ext.find('%', at + separator.size()))
                ext.replace(at, 1, separator);
        }
        text += "^p^p" + ext;
    }
    // This note follows the active document, not the command target that StateNotes uses.
    model::TDoc* active = docwindow::ActiveDocument();
    if ((id == 180 || id == 220) && active && active->Switch(model::DocSwitch::VodediDaru)) {
        // 0 minutes means that the timed save is off, which selects the second wording.
        const std::int32_t minutes = Shell().Option(CommandOption::VodediDaruAutosave);
        text += "^p^p";
        if (minutes != 0)
            text += Printf("The Vodedi Daru is automatically saved to file every %d minute(s) and on Quillora close. "
                           "To change the Vodedi Daru autosave interval, adjust the \"Safeguard every NN minutes\" "
                           "option on the \"Load/Save\" tab of the \"Tools | Options...\" dialog.",
                           std::to_string(minutes));
        else
            text += "The Vodedi Daru is automatically saved to file on Quillora close. If you enable the "
                    "\"Safeguard every NN minutes\" option on the \"Load/Save\" tab of the \"Tools | Options...\" "
                    "dialog, Quillora would also automatically save the Vodedi Daru to file at specified time "
                    "interval.";
    }
    // An enabled command gets notes on its state, a disabled one the reason. In customize mode a
    // disabled command gets neither.
    if (IsCommandEnabled(id))
        text += StateNotes(id);
    else if (!CustomizeMode)
        text += "^p^pThis command is currently unavailable because " + GetUnavailableReasonText() + ".";
    if (helpTopic != 0)
        text += "^p^pPress ^bF1^d for more details.";
    return text;
}

// Returns the notes for an enabled command, beginning with a paragraph break, or an empty string
// when there is nothing to add. The groups are tried in turn and the first that matches returns,
// so a new id has to go into the right list to be reached.
std::string TCommandManager::StateNotes(CommandId id) {
    model::TDoc* document = GetCommandTargetDoc();
    const bool selection = document && document->HasSelection();
    const int mode = Shell().MouseMode();
    const bool brush = mode == MouseMode::FormatBrush;
    FormattingSnapshot snapshot;
    // The snapshot reports a mixed value for an attribute that differs within the selection. While
    // the Format Brush is on, the same value is read as "excluded from the brush", which is why
    // the wording below depends on both.
    TakeFormattingSnapshot(*this, id, snapshot);
    const auto& chars = snapshot.chars;
    const auto& par = snapshot.paragraph;
    auto parMixed = [&](int attr) { return model::IsParFormatAttrMixed(par, attr); };

    // With the brush already on, this id matches no later group and ends with empty notes.
    if (id == 702 && !brush)
        return selection
                   ? "^p^pClick this command to start the Format Brush mode, and load the format of the current document "
                     "selection onto the Format Brush. If entire paragraphs are selected, the Format Brush would pick both "
                     "the font & paragraph formatting of the selection. Otherwise only the font formatting of the selected "
                     "text gets picked.^p^pAlternatively, choose an item from the drop-down menu of this command to apply "
                     "the corresponding formatting to the document selection without starting the Format Brush mode."
                   : "^p^pClick this command to start the Format Brush mode, and load the format at the current document "
                     "location onto the Format Brush.^p^pYou can also start the Format Brush mode by choosing an item "
                     "from the drop-down menu of this command.";
    // Highlight and font color share their logic. The brush comes first, then the command's own
    // mouse mode, then a selection, and last the case where a click would start the mode.
    if (id == 704 || id == 705) {
        const bool highlight = id == 704;
        const char* what = highlight ? "highlight" : "font color";
        if (brush) {
            const std::int32_t value = chars[highlight ? model::CharSlot::BackColor : model::CharSlot::TextColor];
            std::string out = std::string("^p^p") + kBrushSentence + "^p^p";
            if (value == model::kMixed)
                out += std::string(kExcludedSentence) + "^pTo include " + what +
                       " in the Format Brush, choose the desired color from the drop-down menu of this command.";
            else
                out += std::string("To exclude ") + what + " from the Format Brush, click this command.^p^pTo change the " +
                       what + " color borne by the Format Brush, use the drop-down menu of this command.";
            if (!highlight)
                out = out.replace(out.find("font color color"), 16, "font color");
            return out;
        }
        // Each command looks for its own mode only: with the Font Color mode on, the highlight
        // command goes on to the selection check below.
        if (highlight && mode == MouseMode::Highlight)
            return "^p^pThe Highlight mode is on. Now you can apply the chosen highlight color to text fragments by "
                   "selecting them with the mouse. The chosen highlight color would also be applied to any text that you "
                   "type under the Highlight mode.^p^pClick this command to cancel the Highlight mode, or choose another "
                   "color for the Highlight mode from the drop-down list of this command.";
        if (!highlight && mode == MouseMode::FontColor)
            return "^p^pThe Font Color mode is on. Now you can apply the chosen font color to text fragments by "
                   "selecting them with the mouse. The chosen font color would also be applied to any text that you "
                   "type under the Font Color mode.^p^pClick this command to cancel the Font Color mode, or choose "
                   "another color for the Font Color mode from the drop-down list of this command.";
        if (selection)
            return highlight ? "^p^pClick this command to apply the current highlight color to the selected text. To "
                               "apply a different color, choose it from the drop-down list of this command."
                             : "^p^pClick this command to apply the current font color to the selected text. To apply "
                               "a different color, choose it from the drop-down list of this command.";
        return highlight
                   ? "^p^pClick this command to start the Highlight mode with the current highlight color, or choose "
                     "another color from the drop-down list of this command.^p^pWhen the Highlight mode is on, you can "
                     "apply the chosen highlight color to text fragments by selecting them with the mouse. The chosen "
                     "highlight color would also be applied to any text that you type under the Highlight mode."
                   : "^p^pClick this command to start the Font Color mode with the current color, or choose another "
                     "color from the drop-down list of this command.^p^pWhen the Font Color mode is on, you can apply "
                     "the chosen font color to text fragments by selecting them with the mouse. The chosen font color "
                     "would also be applied to any text that you type under the Font Color mode.";
    }

    // An id must be listed here to get any paragraph note. Those without a branch below get just
    // the opening sentence on what the command applies to.
    static const CommandId kParagraphIds[] = {9000, 9020, 9040, 9080, 9081, 9082, 9083, 9100, 9120, 9170, 9180,
                                              9200, 9220, 9235, 9260, 9270, 9271, 9272, 9273, 9274, 9285, 9300,
                                              9310, 9320, 9321, 9322, 209050};
    if (std::find(std::begin(kParagraphIds), std::end(kParagraphIds), id) != std::end(kParagraphIds)) {
        std::string out = "^p^p";
        if (brush && IsFormatBrushCommand(id))
            out += kBrushSentence;
        else
            out += selection ? "Would be applied to the selected paragraphs." : "Would be applied to the current paragraph.";
        // Attribute mixed (or excluded from the brush) and the sentence telling it.
        bool mixed = false;
        // Stays null for ids without an attribute to check, and then nothing is added.
        const char* sentence = nullptr;
        if (id >= 9080 && id <= 9083) {
            mixed = parMixed(model::ParAttr::Alignment);
            sentence = "The selected text contains paragraphs with different align.";
        } else if (id == 9180 || id == 9200 || id == 9220) {
            // Line spacing is held in two attributes, so a difference in either one counts as
            // mixed.
            mixed = parMixed(model::ParAttr::LineSpacing) || parMixed(model::ParAttr::LineSpacingMultiple);
            sentence = "The selected text contains paragraphs with different line spacing.";
        } else if (id >= 9270 && id <= 9274) {
            static const int kAttrs[5] = {model::ParAttr::KeepWithNext, model::ParAttr::KeepTogether,
                                          model::ParAttr::PageBreakBefore, model::ParAttr::WidowControl,
                                          model::ParAttr::ContextualSpacing};
            static const char* const kTexts[5] = {
                "The selected text contains both \"keep with next\" and not \"keep with next\" paragraphs.",
                "The selected text contains both \"keep lines together\" and not \"keep lines together\" paragraphs.",
                "The selected text contains both \"page break before\" and not \"page break before\" paragraphs.",
                "The selected text contains a mix of paragraphs with and without \"widow/orphan control\".",
                "The selected text contains a mix of paragraphs with and without \"don't add space between paragraphs "
                "of the same style\"."};
            // The id's distance from 9270 indexes both arrays, so their order must match the ids:
            // 9272 gives index 2, the page break attribute and its sentence.
            mixed = parMixed(kAttrs[id - 9270]);
            sentence = kTexts[id - 9270];
        } else if (id >= 9320 && id <= 9322) {
            mixed = parMixed(model::ParAttr::List) || parMixed(model::ParAttr::ListLevel);
            sentence = "The selected text contains paragraphs with different bullet and/or numbering formatting.";
        } else if (id == 209050) {
            mixed = parMixed(model::ParAttr::Style);
            sentence = "The selected text contains paragraphs associated with different styles.";
        }
        // With the brush on, a mixed attribute is told as an exclusion instead of as a difference
        // between the selected paragraphs.
        if (sentence && mixed)
            out += std::string("^p^p") + (brush && IsFormatBrushCommand(id) ? kExcludedSentence : sentence);
        return out;
    }

    // Works like the paragraph list, but without a selection the note depends on the "Format
    // without selection" option, since character formatting then has either the current word or
    // only newly typed text to act on.
    static const CommandId kCharacterIds[] = {12000, 12040, 12120, 12140, 12150, 12160, 12161, 12162, 12163, 12164,
                                              12165, 12166, 12167, 12168, 12169, 12170, 12171, 12180, 12200, 12210,
                                              12215, 12220, 12240, 12285, 12320, 12340, 12360, 12380, 12400, 212100,
                                              212200};
    if (std::find(std::begin(kCharacterIds), std::end(kCharacterIds), id) != std::end(kCharacterIds)) {
        std::string out = "^p^p";
        const bool brushCommand = brush && IsFormatBrushCommand(id);
        if (brushCommand)
            out += kBrushSentence;
        else if (selection)
            out += "Would be applied to the current selection.";
        else if (Shell().Option(CommandOption::FormatWithoutSelection))
            out += "Would be applied to the current word because the \"Format without selection\" option is checked on "
                   "the \"Edit\" tab of the \"Tools | Options...\" dialog.";
        else
            out += "Since there is no selection in the active document, and the \"Format without selection\" option is "
                   "unchecked on the \"Edit\" tab of the \"Tools | Options...\" dialog, this command has no immediate "
                   "effect. New formatting would be automatically applied to any new text you type at the current "
                   "location in the document.";
        // -1 means that there is no attribute to check; it also keeps chars from being read with
        // an invalid index.
        int slot = -1;
        const char* sentence = nullptr;
        switch (id) {
        case 12120: slot = model::CharSlot::Bold; sentence = "The selected text contains both bold and non-bold fragments."; break;
        case 12140: slot = model::CharSlot::Italic; sentence = "The current selection contains both italic and non-italic fragments."; break;
        case 12160: slot = model::CharSlot::Underline; sentence = "The selected text contains fragments with different underline formatting."; break;
        case 12170: slot = model::CharSlot::Strike; sentence = "The selected text contains both stroke and non-stroke fragments."; break;
        case 12171: slot = model::CharSlot::DoubleStrike; sentence = "The selected text contains both double-stroke and non-double-stroke fragments."; break;
        case 12180:
        case 12200: slot = model::CharSlot::VertAlign; sentence = "The selected text contains both sub-/superscripted and non-sub-/superscripted fragments."; break;
        case 12210: slot = model::CharSlot::SmallCaps; sentence = "The selected text contains both \"small caps\" and non-\"small caps\" fragments."; break;
        case 12215: slot = model::CharSlot::AllCaps; sentence = "The selected text contains both \"all caps\" and non-\"all caps\" fragments."; break;
        case 12285: slot = model::CharSlot::Shadow; sentence = "The selected text contains both shadow and non-shadow fragments."; break;
        case 212100: slot = model::CharSlot::Font; sentence = "The selected text contains fragments formatted with different fonts."; break;
        case 212200: slot = model::CharSlot::Size; sentence = "The selected text contains fragments formatted with different font sizes."; break;
        default:
            // The other underline commands share 12160's attribute but add nothing.
            if (id >= 12161 && id <= 12169)
                slot = model::CharSlot::Underline;
            break;
        }
        if (slot >= 0 && chars[slot] == model::kMixed) {
            if (brushCommand)
                out += std::string("^p^p") + kExcludedSentence;
            else if (sentence)
                out += std::string("^p^p") + sentence;
        }
        return out;
    }
    // Check state 2 is the undecided one, neither all header rows nor none.
    if (id == 16190 && GetCommandCheckState(16190) == 2)
        return "^p^pThe table selection contains a mix of header rows and non-header rows.";
    return std::string();
}

// Some reason texts contain a placeholder that is filled from the current state; the others are
// returned as they are.
std::string TCommandManager::GetUnavailableReasonText() const {
    const int reason = reasons_[0];
    std::string text = ReasonText(reason);
    // The heading level option counts from 0 and the text from 1, so a stored 2 is shown as 3.
    if (reason == 61 || reason == 63)
        return Printf(text.c_str(), std::to_string(Shell().Option(CommandOption::HeadingsLevel) + 1));
    if (reason == 69 || reason == 70) {
        std::u16string style;
        Panels().StyleSelected(style);
        return Printf(text.c_str(), WideToUtf8(style));
    }
    return text;
}

// Bit c of the mask selects category c: a mask of 5 has bits 0 and 2 set and adds the commands of
// categories 0 and 2.
void TCommandManager::AddCategoryCommands(TStrings* list, std::uint32_t mask) {
    for (int c = 0; c < kCategoryCount; ++c) {
        if (!(mask & (1u << c)))
            continue;
        for (CommandId id : Category(c).ids) {
            // The id travels in the list's object slot as a plain number and must never be
            // dereferenced. It also serves to find duplicates, so a command in two chosen
            // categories is listed once, at its first place.
            void* object = reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
            if (list->IndexOfObject(object) < 0)
                list->AddObject(GetCommandHint(id, 2), object);
        }
    }
}

// --- captions ----------------------------------------------------------------------------------

std::string TCommandManager::GetValueCommandCaption(int kind, const TVarCommand_Param& value) const {
    // The kind is 0 for a font name, 1 for a size, 2 for a font color and 3 for a highlight color.
    // Sizes are stored in half points, so 21 means 10.5 pt. Any other kind returns early, which
    // keeps the index into kFormats valid.
    std::string shown;
    switch (kind) {
    case 0: shown = WideToUtf8(value.text); break;
    case 1: shown = FloatToText(static_cast<long double>(value.number) / 2); break;
    case 2:
    case 3:
        // The automatic color has no name of its own: it reads "Auto" for text, but for a
        // highlight it means that there is none.
        if (static_cast<std::uint32_t>(value.number) == model::kAutoColor)
            shown = kind == 2 ? "Auto" : "(None)";
        else
            shown = model::TColorManager::GetColorName(static_cast<COLORREF>(value.number));
        break;
    default: return std::string();
    }
    static const char* const kFormats[4] = {"Font (%s)", "Font size (%s pt)", "Font color (%s)", "Highlight color (%s)"};
    return Printf(kFormats[kind], shown);
}

std::string TCommandManager::GetEditVerbCaption(CommandId id) {
    switch (id) {
    case 3200: return "&Delete";
    case 3340: return "&Copy";
    case 3381: return "Paste As New Rows";
    case 3382: return "Paste As New Columns";
    case 3383: return "Paste Cells";
    case 3420: return "C&ut";
    default: return "&Paste";
    }
}

// Chooses what a plain paste should do. If cells cannot be pasted, it is the ordinary paste 3360.
// Table kind 1 prefers new columns, and kinds 2 and 3 give new rows unless the caret stands at a
// row's end; everything else pastes cells. Kind 1 with 3382 disabled therefore ends at 3383.
CommandId TCommandManager::GetDefaultPasteCommand() {
    if (!IsCommandEnabled(3383))
        return 3360;
    if (clipboardTableKind == 1 && IsCommandEnabled(3382))
        return 3382;
    model::TDoc* document = GetCommandTargetDoc();
    const bool cursorAtRowEnd = document && !document->HasSelection() && document->IsAtRowEnd();
    if ((clipboardTableKind != 2 && clipboardTableKind != 3) || cursorAtRowEnd)
        return 3383;
    return 3381;
}

namespace {

// Dynamic-list placeholders stand in menus for the favourites, recent documents and windows.
bool IsListPlaceholder(CommandId id) {
    return id == 1250 || id == 1251 || id == 1300 || id == 1301 || id == 90300 || id == 90301;
}

// A hidden placeholder takes no room in the menu, so a separator next to it must be judged as if
// it were not there.
bool HiddenPlaceholder(const MenuEntry& item) { return !item.visible && IsListPlaceholder(item.id); }

}  // namespace

// Removes separators that would open or close the menu or follow another one. "-", A, "-", "-", B
// becomes A, "-", B: the lower of the two neighbours goes because one stands above it, and the
// first goes because nothing does.
void TCommandManager::TidyMenuSeparators(std::vector<MenuEntry>& items) {
    // Going from the end keeps the indexes still to be visited valid after an erase.
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
        if (items[static_cast<std::size_t>(i)].caption != "-")
            continue;
        // Both start as true, so a separator with no items at all on one side counts as standing
        // at the edge.
        bool above = true, below = true;
        for (int j = 0; j < i && above; ++j)
            above = HiddenPlaceholder(items[static_cast<std::size_t>(j)]);
        for (std::size_t j = static_cast<std::size_t>(i) + 1; j < items.size() && below; ++j)
            below = HiddenPlaceholder(items[j]);
        bool separatorAbove = false;
        for (int j = i - 1; j >= 0; --j) {
            const MenuEntry& item = items[static_cast<std::size_t>(j)];
            if (IsListPlaceholder(item.id))
                continue;
            separatorAbove = item.caption == "-";
            break;
        }
        if (above || below || separatorAbove)
            items.erase(items.begin() + i);
    }
}

// Returns true with result 1 once a message is turned into its command, whatever the command did.
// For other messages result is left untouched, so the caller can pass them on.
bool TCommandManager::ExecuteClipboardMessage(unsigned message, std::intptr_t& result) {
    CommandId id;
    switch (message) {
    case WM_CUT: id = 3420; break;
    case WM_COPY: id = 3340; break;
    case WM_PASTE: id = 3360; break;
    case WM_CLEAR: id = 3200; break;
    default: return false;
    }
    ExecuteCommand(id);
    result = 1;
    return true;
}

}  // namespace commands
