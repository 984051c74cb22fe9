// Inserting formatted text: the primitive every insertion ends in, plain text turned into a
// formatted block, fonts for characters the current font lacks, smart spacing, and note bodies
// kept in the order of their references. A block holds text bytes, 7-byte tags, byte 29 ending
// a paragraph and, right after it, byte 30 with the 40-byte format of that paragraph.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "model/Document.h"

namespace editing {

namespace InsertFlag {
enum : int {
    FormatRestored = 0x1,     // the block already ends with the tags of the format after it
    SelectInserted = 0x2,
    ObjectsNotOwned = 0x4,
    SmartSpacing = 0x40,
    Utf16 = 0x1000,           // InsertPlainText: the buffer holds UTF-16
    OutsideTable = 0x8000,    // InsertPlainText: treat the paragraph as outside a table
};
}  // namespace InsertFlag

// Temporary flags of a document that insertion reads or sets.
namespace InsertTempFlag {
enum : int {
    TagsLiftedByCaller = 80,  // replacing and contents building lift and restore around the whole
    NoteSortSuspended = 134,
    SmartSpacingRunning = 140,
};
}  // namespace InsertTempFlag

inline constexpr char kBlockParagraphEnd = 29;
inline constexpr char kBlockParagraphFormat = 30;

// Inserts block at position; paragraphEnds is the number of 29 bytes in it. Records and performs
// one TInsDelOperation in the open operation and moves the cursor behind the inserted text.
void InsertFormattedBlock(model::TDoc& document, std::string block, const model::DocPosition& position,
                          int paragraphEnds, std::uint8_t story, int flags);

// Maps line ends and control characters to the document's codes and inserts the result with
// InsertFormattedBlock; 8-bit text is in the code page of the working font.
void InsertPlainText(model::TDoc& document, std::string_view text, const model::DocPosition& position, int flags);
void InsertPlainText(model::TDoc& document, std::u16string_view text, const model::DocPosition& position,
                     int flags);

// Plain-text codes turned back into the input InsertPlainText maps to the same characters.
std::string PlainCodesToInput(std::string_view codes);

// The family name of a font that can show character, trying the given document font, the fonts
// the document uses (last paragraph first), the preferred fonts, a fixed list and then every
// installed family, each once; empty when none fits.
std::u16string FindFontForText(model::TDoc& document, char16_t character, std::int32_t fontIndex);

// What FindFontForText and InsertPlainText ask about fonts. The default answers from the
// program's font manager; tests install a fixed set.
class FontChoiceServices {
public:
    virtual ~FontChoiceServices() = default;
    // The installed family name of a document font; empty for an unknown index.
    virtual std::u16string FamilyOfDocFont(std::int32_t fontIndex) = 0;
    // The document font of family with charset, added when missing; -1 when none can be made.
    virtual std::int32_t DocFontFor(std::u16string_view family, std::int32_t charset) = 0;
    // Whether the document font of family with character set 1 has character in its list.
    virtual bool FontHasChar(std::u16string_view family, char16_t character) = 0;
    virtual bool IsInstalled(std::u16string_view family) = 0;
    virtual std::vector<std::u16string> PreferredFonts() = 0;
    // Every installed family in the font manager's order.
    virtual std::vector<std::u16string> InstalledFamilies() = 0;
};
// Not owned; null restores the font manager's answers.
void SetFontChoiceServices(FontChoiceServices* services);
FontChoiceServices& CurrentFontChoiceServices();

// The AutoCorrect options of a language that smart spacing reads.
struct AutoCorrectLangOptions {
    std::u16string sl;  // "SL": characters that open (no space after them)
    std::u16string sr;  // "SR": characters that close (no space before them)
    int quotes = 0;     // "Quotes": 2 and 3 change how quote characters count
    bool twoSentenceSpaces = false;  // "TwoSentSpcs"
    std::u16string sentenceEnds = u".!?";
    std::u16string quoteMarked;  // characters that are never read as an opening quote's partner
};
// The options of a language; installed by the AutoCorrect unit. Without one, fixed defaults.
using AutoCorrectLangOptionsLookup = AutoCorrectLangOptions (*)(model::TDoc& document, LANGID language);
void SetAutoCorrectLangOptionsLookup(AutoCorrectLangOptionsLookup lookup);
AutoCorrectLangOptions GetAutoCorrectLangOptions(model::TDoc& document, LANGID language);

namespace SpacingClass {
enum : std::uint8_t { Space = 0, Opening = 1, Closing = 2, Word = 3 };
}
// Byte 0: class before; 1: class after; 2: the character after is in SL; 3: at the paragraph
// end or the character after is in SR; 4: neither 2 nor 3.
using SpacingClasses = std::array<std::uint8_t, 5>;
// options null: those of the language at the position.
SpacingClasses ClassifySpacingAt(model::TDoc& document, int paragraph, int offset,
                                 const AutoCorrectLangOptions* options);

struct SmartSpacingResult {
    std::int32_t removedBefore = 0;
    std::int32_t removedAfter = 0;
    std::uint8_t added = 0;
};
// Adds a missing space at position or removes spaces left doubled there, as undoable steps.
SmartSpacingResult ApplySmartSpacing(model::TDoc& document, const model::DocPosition& position);

// Hyperlinks whose text is their address (with "#bookmark"), lying in one paragraph, that an
// edit of the range changes without taking them whole; after the edit their addresses follow
// their text.
struct LinkAddressWatch {
    std::vector<std::pair<model::TField*, std::u16string>> links;  // with the text shown before
};
LinkAddressWatch WatchSelfShownLinks(model::TDoc& document, const model::DocRange& range);
void KeepLinkAddressesInStep(model::TDoc& document, const LinkAddressWatch& watch);

// Puts the note bodies of the footnote and endnote stories in the order of their references.
void SortNoteStories(model::TDoc& document);

// Checks the drop cap of a paragraph after its text changed; installed by the drop-cap unit.
using DropCapValidator = void (*)(model::TDoc& document, int paragraph);
void SetDropCapValidator(DropCapValidator validator);

}  // namespace editing
