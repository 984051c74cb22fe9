// Field instructions: splitting an instruction into its argument tokens, reading the switches of
// the field kinds the program interprets (HYPERLINK, TOC, XE, INDEX, SYMBOL, STYLEREF, PAGEREF,
// NOTEREF, number and date-time pictures) and building instructions for the insert dialogs.
//
// Instructions are UTF-16 as stored in the document: backslashes and inner double quotes are
// part of the text. Missing arguments leave defaults and unknown switches are ignored; nothing
// here reports an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace model {

class TStyleList;
class TDoc;

// One index entry, from an XE instruction.
struct TXEOptions {
    std::u16string entry;           // subentries separated by colons
    std::u16string crossReference;  // \t: printed instead of a page number
    std::u16string bookmark;        // \r: a page range
    std::uint8_t bold = 0;          // \b
    std::uint8_t italic = 0;        // \i
    std::u16string identifier;      // \f
};

// Table of contents, read from and written to a TOC instruction.
struct TGenerateTOC_Options {
    std::uint8_t pageNumbers = 1;
    std::uint8_t rightAligned = 0;
    std::uint8_t leader = 0;        // 0 none, 1 dots, 2 hyphens, 3 underline, 255 each paragraph's own
    std::uint8_t hasSeparator = 0;
    std::uint8_t levels = 3;        // 1-9
    std::u16string separator;
    // What the instruction does not carry: set by the settings and the dialog.
    std::uint8_t showTitle = 1;
    std::u16string title = u"Table Of Contents";
    std::u16string templateName;    // the document whose styles format the table; empty for none
    TDoc* styleSource = nullptr;    // styles offered first (the dialog's preview), not owned
    // The template of the document's format when the caller has it loaded already (the
    // dialog's preview keeps it while open); null has the generator look it up. Not owned.
    TDoc* formatTemplate = nullptr;
    std::uint8_t update = 0;        // rebuild an existing table with its own settings
};

// Index, read from an INDEX instruction.
struct TIndexOptions {
    std::int32_t columns = 0;       // 0-4, 0 when not given
    std::uint8_t runIn = 0;
    std::uint8_t rightAlignPageNumbers = 0;
    std::uint8_t leader = 1;
    std::uint8_t headings = 0;
    std::int32_t language = 0;
    std::u16string identifier;
    std::u16string bookmark;
};

// The argument tokens, field name removed: quoted arguments keep their spaces and lose their
// quotes, an escaped quote is a quote, a doubled backslash one backslash; no empty tokens.
std::vector<std::u16string> TokenizeFieldInstruction(std::u16string_view instruction);
// A backslash before every double quote and every backslash.
std::u16string EscapeFieldArgument(std::u16string_view text);

void ParseHyperlinkArgs(std::u16string_view instruction, std::u16string& address,
                        std::u16string& bookmark, std::u16string* tip = nullptr);
std::u16string BuildFieldHyperlink(std::u16string_view address, std::u16string_view bookmark,
                                   std::u16string_view tip);
void ParseTocArgs(std::u16string_view instruction, TGenerateTOC_Options& options);
std::u16string BuildTocInstruction(const TGenerateTOC_Options& options);
void ParseXEField(std::u16string_view instruction, TXEOptions& options);
void ParseIndexArgs(std::u16string_view instruction, TIndexOptions& options);

// The page-number style a number-format switch selects ("alphabetic", "ALPHABETIC", "roman",
// "ROMAN", case-sensitive), else the default (255 reads as decimal).
int NumberStyleFromSwitch(std::u16string_view instruction, int defaultStyle);
// The argument of the last \@ switch that has one; empty when none.
std::u16string GetDateTimePicture(std::u16string_view instruction);

// The character code (63 "?" when the instruction has no argument) and the \f font name.
int ParseSymbolField(std::u16string_view instruction, std::u16string& fontName);
std::u16string BuildSymbolField(int code, std::u16string_view fontName);

// The style named by a STYLEREF instruction (-1 when the list has none; French built-in names
// are matched too) and its \n switch; returns the \l switch.
bool ParseStyleRefArgs(const TStyleList& styles, std::u16string_view instruction,
                       std::int32_t& styleIndex, bool& numberSwitch, std::u16string& styleName);
// Flags whose output is null are not read.
void ParsePageRefArgs(std::u16string_view instruction, bool* hyperlink, bool* relative,
                      std::u16string& bookmark);
void ParseNoteRefArgs(std::u16string_view instruction, bool* hyperlink, bool* fSwitch,
                      std::u16string& bookmark);

}  // namespace model
