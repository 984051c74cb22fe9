// Typing and replacing text: plain or formatted text typed at the cursor or over the
// selection (overtype, the next style after Enter, ending a list on Enter in an empty item),
// replacing a range by new text, copying or moving a range, and the overtype mode of a
// multiple selection. Insertion itself goes through FormattedText, removal through DeleteText.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Document.h"

namespace editing {

// Characters that end a typed word (AutoCorrect runs after them): codes up to 255 that are
// neither letters, digits nor the underscore; codes above 255 never.
bool IsWordDelimiter(char16_t c);

// Flags of the typing routines beyond those of DeleteText.
namespace TypingFlag {
enum : int {
    KeepSelection = 0x2,  // the inserted (or pasted) text stays selected
    Move = 0x4000,        // CopyRangeTo moves instead of copying
};
}  // namespace TypingFlag

namespace TypingTempFlag {
enum : int {
    ListEnded = 36,
    KeyboardLanguage = 37,  // type in the keyboard layout's language
    PastingText = 45,       // pasted text takes the clipboard's locale (see PastingLocale)
    DocumentLanguage = 46,  // type in the language the document was stored with; no command sets it yet
    KeepTypingLanguage = 47,
    FastNavigation = 99,
    KeepObjectTags = 83,
    KeepHyperlink = 84,
    KeepInsertFormat = 130,
    KeepParagraphFormats = 133,
    CharacterByCode = 138,
};
}  // namespace TypingTempFlag

// Text to type: 8-bit in the working font's code page, or UTF-16.
struct TypedText {
    std::string narrow;
    std::u16string wide;
    bool isWide = false;
};
// TypeTextArguments carry UTF-16 as little-endian byte pairs when InsertFlag::Utf16 is set.
TypedText TypedTextFromArguments(const std::string& bytes, int flags);

// Whether the main window types over text; installed by the window layer, off without one.
using OvertypeQuery = bool (*)();
void SetOvertypeQuery(OvertypeQuery query);

void TypeText(model::TDoc& document, const TypedText& text, int flags);
void TypeFormattedText(model::TDoc& document, const std::string& block, int paragraphEnds, int flags);
void ReplaceRangeWithText(model::TDoc& document, model::DocPosition start, model::DocPosition end,
                          const TypedText& text, int flags);
void ReplaceRangeWithBlock(model::TDoc& document, model::DocPosition start, model::DocPosition end,
                           const std::string& block, int paragraphEnds, int flags);
// The language and font that typed text takes: the clipboard's locale while pasted text is
// typed (PastingText), the language the document was stored with while DocumentLanguage is set,
// else the cursor format's language (or the keyboard layout's when that is mixed, asked for, or
// outside code page 1252); the document's default language wins over all of them, and the font
// becomes the same family in the language's character set. A clipboard or a document that names
// no language leaves the cursor's rule in force. False (nothing written) while
// KeepTypingLanguage is set.
bool GetTypingLanguageAndFont(model::TDoc& document, std::int32_t font, LANGID& language, std::int32_t& typingFont);
// The clipboard's locale that pasted text takes while PastingText is set; the paste holds one
// for the time it types its plain text (0: the clipboard named none).
class PastingLocale {
public:
    explicit PastingLocale(LANGID locale);
    ~PastingLocale();
    PastingLocale(const PastingLocale&) = delete;
    PastingLocale& operator=(const PastingLocale&) = delete;

private:
    LANGID previous_;
};
// The cursor format's language, or that of the character after the selection's start.
LANGID GetLanguageAtCursor(model::TDoc& document);

// A selection of several ranges, a range holding a note's closing mark, or a range across a
// table boundary becomes a caret at the end of the first range; a selection of exactly one
// cell keeps the cell end.
void PrepareSelectionForTyping(model::TDoc& document);
// Copies (or with TypingFlag::Move moves) the ranges of fragment, or start..end, to target.
// A move onto a place inside the moved text is refused.
void CopyRangeTo(model::TDoc& document, const model::TCompoundFragment* fragment, const model::DocPosition& start,
                 const model::DocPosition& end, const model::DocPosition& target, int flags);

// The overtype mode of a multiple selection: every range becomes an empty overtype mark (a
// bookmark named by character 1 and the range's index) with its text deleted; undo and redo of
// the step end the mode.
void BeginMultiSelectionOvertype(model::TDoc& document);
void EndMultiSelectionOvertype(model::TDoc& document);
// Whether a document object is one of those marks.
bool IsOvertypeMark(const model::TField& object);

// Fast-navigation marks: bookmarks named "__fastnav<n>" around the selection's ranges (or at the
// cursor), remembered per navigation slot (one per digit) with their document. The slots are the
// program's only ones: the Fast Navigation panel fills them here and the document set jumps to
// them on Ctrl+digit.
struct FastNavigationSlot {
    model::TDoc* document = nullptr;  // not owned
    std::vector<std::uint32_t> marks;  // object handles
};
inline constexpr int kFastNavigationSlots = 10;
FastNavigationSlot (&FastNavigationSlots())[kFastNavigationSlots];
FastNavigationSlot& FastNavigationSlotAt(int slot);  // slot 0-9
void SetFastNavigationMark(model::TDoc& document, int slot);

struct FastNavigationArguments : ActionArguments {
    int slot = 0;
};

struct TypeFormattedTextArguments : ActionArguments {
    std::string block;
    int paragraphEnds = 0;
    int flags = 0;
};
struct ReplaceRangeArguments : ActionArguments {
    model::DocRange range{};
    std::string text;
    int flags = 0;
};
struct CopyRangeArguments : ActionArguments {
    model::TCompoundFragment* fragment = nullptr;
    model::DocRange range{};
    model::DocPosition target{};
    int flags = 0;
};

// Actions 12, 13, 17, 18, 83 and 84.
void TypeFormattedTextAction(model::TDoc& document, ActionArguments* arguments);
void TypeTextAction(model::TDoc& document, ActionArguments* arguments);
void ReplaceRangeAction(model::TDoc& document, ActionArguments* arguments);
void CopyRangeAction(model::TDoc& document, ActionArguments* arguments);
void BeginMultiSelectionOvertypeAction(model::TDoc& document, ActionArguments* arguments);
void SetFastNavigationMarkAction(model::TDoc& document, ActionArguments* arguments);
void InstallTyping();

}  // namespace editing
