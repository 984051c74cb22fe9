// The fixed tables of the command manager: the categories with their stored toolbar numbers,
// the Format Brush commands, the reasons a command is unavailable, and the underline styles.
#include <algorithm>
#include <array>

#include "commands/Command.h"

namespace commands {

namespace {

// Holds the constant command tables and answers lookups on them by category index, command id,
// reason number and stored toolbar number. Two numberings of categories coexist: the position in
// the first table, which Category and CategoryDisplayName take, and storedNumber, which
// ToolbarIndexOfNumber turns back into a position. They agree at first (position 0 holds 1) but
// part at "Index", which sits at position 13 and holds 28, so neither can be computed from the
// other. The remaining lookups stand alone and answer unknown input with a fallback value instead
// of failing.
const std::array<CommandCategory, kCategoryCount> kCategories = {{
    {"File", 1, {100, 105, 1000, 1001, 1002, 1006, 1004, 643, 120, 1260, 1270, 125, 15500, 180, 200, 205, 231, 230, 202, 203, 235, 220, 225, 233, 122, 123, 240, 260, 265, 12310, 290, 280, 300, 305, 320, 325, 140, 160, 1311, 1312, 360}},
    {"Edit", 2, {3840, 3860, 3880, 3900, 3340, 3420, 3360, 3380, 3400, 3640, 3641, 3645, 3647, 3646, 3648, 4500, 3820, 4510, 4511, 5065, 5066, 5067, 5068, 5069, 5070, 3200, 3220, 3280, 3240, 3260, 3300, 3320, 3740, 3760, 3785, 3780, 3800, 3805, 3810, 8050, 3500, 3745, 3680, 5250, 4040, 3980, 4000, 4020, 4025, 4030, 3920, 3925, 3930, 3931, 3936, 3935, 3720, 3960, 3940, 6400, 3440, 3445, 3480, 3460, 3485}},
    {"Font", 3, {212100, 12060, 212200, 12080, 12260, 12280, 12300, 12120, 12140, 12160, 12161, 12162, 12163, 12164, 12167, 12165, 12166, 12168, 12169, 12150, 12170, 12171, 704, 705, 702, 12180, 12200, 12380, 12400, 12215, 12210, 12285, 12360, 12340, 12240, 12220, 12020, 12040, 3510, 3511, 12320, 12000}},
    {"Paragraph", 4, {209050, 9060, 9310, 9080, 9081, 9082, 9083, 9320, 9321, 9322, 9120, 9100, 9170, 9140, 9160, 9235, 9240, 9243, 9246, 9250, 9251, 9255, 9256, 9180, 9200, 9220, 9300, 9270, 9271, 9272, 9273, 9274, 9280, 9285, 9315, 209150, 9020, 9040, 3510, 3511, 9260, 9000}},
    {"Insert", 5, {3580, 3000, 3001, 3002, 3003, 3007, 3025, 3026, 3027, 3008, 3009, 3010, 3011, 3012, 3014, 3015, 3016, 3017, 3018, 3019, 3020, 3021, 3022, 3080, 3081, 3082, 3083, 3540, 3560, 3520, 3620, 3600, 3590, 3595, 15600, 5050, 5051, 5052, 4540, 4531, 4538, 15900, 4600, 5300, 5303, 5295, 3630, 5000, 15750, 5100}},
    {"View", 6, {206100, 6160, 6172, 6173, 6170, 6171, 6174, 6195, 6196, 703, 6200, 8100, 8102, 8101, 8110, 4220, 6000, 8120, 7000, 6071, 6070, 6072, 6500, 7200, 6060, 6065, 6020, 6080, 6081, 6100, 6140, 701, 8125, 90400, 90000, 90020, 90040, 90060, 90080, 90100, 90105, 90106, 90107, 90108, 90109, 90110, 90111, 90112, 90113}},
    {"Tools", 7, {800, 845, 816, 12440, 12445, 870, 875, 850, 860, 863, 864, 600, 880, 890, 1200, 4120, 660, 620, 645, 642, 644, 641, 640, 647}},
    {"Custom 1", 8, {}},
    {"Custom 2", 9, {}},
    {"Custom 3", 10, {}},
    {"Hyperlink\rHistory", 11, {4546, 4547, 4548}},
    {"Hyperlink", 12, {4541, 4545, 4550, 4555, 4560, 4561, 4565}},
    {"Table of\rContents", 13, {4601, 4620, 4630, 4640, 4645, 4650, 4655}},
    {"Index", 28, {5330, 5331, 5332, 5333, 5334, 5335}},
    {"Document\rProject", 14, {1311, 1312, 1313, 1314, 1315, 1316}},
    {"Header &\rFooter", 15, {7400, 7401, 7350, 3570, 3571, 15700, 7340, 7300, 7410}},
    {"Bulleted List", 16, {9560, 9562, 9564, 9370, 9371, 9380, 9340, 9341, 9535, 9530, 9531, 9532}},
    {"Numbered List", 17, {9561, 9563, 9565, 9372, 9373, 9381, 9342, 9343, 9536, 9350, 9351}},
    {"View Side\rBy Side", 18, {90405, 90401, 90402, 90403, 90406, 90407}},
    {"Table", 19, {16000, 15950, 16100, 16170, 16180, 16110, 16111, 15940, 16150, 16156, 16155, 16190, 16112, 16160}},
    {"Picture", 20, {15000, 15001, 3700, 15045, 15046, 15049, 15047, 15092, 15093, 15090, 15091}},
    {"Horizontal\rLine", 29, {15110, 15115, 15120}},
    {"Footnote", 21, {5074, 5075, 5080, 5085, 5058, 5063}},
    {"Endnote", 22, {5074, 5076, 5081, 5086, 5057, 5064}},
    {"Footnote &\rEndnote", 23, {5074, 5059, 5080, 5085, 5081, 5086, 5062}},
    {"Section\rBreak", 24, {15640, 15641, 15642, 15643}},
    {"Spotlight", 30, {8121, 8122}},
    {"Split", 31, {8126, 8133, 8127, 8128}},
    {"Drop Cap", 32, {15130, 15131, 15132}},
    {"Print\rPreview", 25, {703, 291}},
    {"Help", 26, {100000, 100070, 101210, 101120, 101121, 101125, 101122, 101123, 101124, 101220, 640}},
    {"Document Bar", 27, {}},
}};

// Sorted at first use.
std::vector<CommandId> FormatBrushIds() {
    // Membership here is independent of the category table: 12520, 212400 and 212500 are listed
    // although no category contains them. Adding a command to a category therefore doesn't make it
    // a Format Brush command, and the reverse holds too. New ids can go anywhere in the list,
    // since its written order is discarded below.
    std::vector<CommandId> ids = {702,   9000,  9080,  9081,  9082,  9083,  9180,   9200,   9220,  9270,  9271,
                                  9272,  9273,  9274,  9285,  12000, 704,   705,    12120,  12140, 12160, 12161,
                                  12162, 12163, 12164, 12165, 12166, 12167, 12168,  12169,  12170, 12171, 12180,
                                  12200, 12210, 12215, 12520, 12150, 212100, 212200, 12285, 209050, 212400, 212500};
    // The list above is not in ascending order, for example 704 follows 12000, while the binary
    // search in IsFormatBrushCommand gives correct answers only on ascending data. Without this
    // sort some listed ids would be reported as absent.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The position of a string is its reason number, so inserting or removing one in the middle
// renumbers every reason after it; the trailing numbers are only comments and don't enforce
// anything. Entries 61 and 63 carry a %d and entries 69 and 70 a %s, which remain as written until
// a caller formats them. If the array is made larger without a text for each new slot, those slots
// become null pointers. The bound 112 is repeated in ReasonText and has to change together with
// this one.
const char* const kReasons[112] = {
    "there is no active document",  // 0
    "the active document doesn't require saving",  // 1
    "none of the open documents require saving",  // 2
    "the current view mode is not \"Print Layout\"",  // 3
    "the active document has only one page",  // 4
    "there is no operation to undo",  // 5
    "there is no operation to redo",  // 6
    "nothing is selected in the active document",  // 7
    "the selected fragment in the active document contains only \"end of row\" characters",  // 8
    "the clipboard contains no data in any of the supported formats",  // 9
    "all items of the current selection are visible in the document window",  // 10
    "the active document contains multiple selection",  // 11
    "single paragraph selected",  // 12
    "the selection contains tables",  // 13
    "the selection contains footnotes/endnotes",  // 14
    "the selection contains multiple footnotes/endnotes",  // 15
    "the selection includes the last paragraph mark of a footnote/endnote",  // 16
    "the selection contains complex bookmarks and fields",  // 17
    "the selection contains page, column or section breaks",  // 18
    "the active document is Vodedi Daru",  // 19
    "the Vodedi Daru is empty or not loaded",  // 20
    "no font format was previously copied",  // 21
    "no paragraph format was previously copied",  // 22
    "the Format Brush mode is on",  // 23
    "a header/footer is being edited",  // 24
    "footnotes/endnotes are selected",  // 25
    "the Print Preview mode is on",  // 26
    "this window element is disabled under the Full Screen mode",  // 27
    "the Draft (wrap to window) view is on",  // 28
    "you do not have at least two open documents",  // 29
    "the thesaurus tool is available for English text only",  // 30
    "no thesaurus is installed",  // 31
    "there are no more locations in the Hyperlink History to go to",  // 32
    "the active header/footer is the first header/footer in the document",  // 33
    "multiple hyperlinks selected",  // 34
    "selected hyperlinks already display their associated URLs in the document",  // 35
    "multiple notes selected",  // 36
    "list items of different levels selected",  // 37
    "current bullet size is too small",  // 38
    "current number size is too small",  // 39
    "current bullet size is too big",  // 40
    "current number size is too big",  // 41
    "no list items of level 2 or higher selected",  // 42
    "no list items of level 8 or lower selected",  // 43
    "the required level of the current style-controlled list is not associated with a paragraph style",  // 44
    "selected list items don't have a picture bullet",  // 45
    "current list is style-controlled",  // 46
    "selected list items are the beginning of the list",  // 47
    "there is no preceding numbered list to resume",  // 48
    "the current selection doesn't contain multiple cells",  // 49
    "selected cells cannot be merged",  // 50
    "nonadjacent rows selected",  // 51
    "only one row selected",  // 52
    "the table contains a single row",  // 53
    "selected table columns cannot be distributed evenly",  // 54
    "the table contains vertically merged cells, and the table rows have different number of cells",  // 55
    "the table contains vertically merged cells, and cell edges aren't identical in all rows",  // 56
    "all the table rows have a single cell",  // 57
    "the Table of Contents doesn't include automatic page references",  // 58
    "the document contains no paragraphs associated with the \"Heading 1\" style",  // 59
    "the document contains no paragraphs associated with the \"Heading 1\" or \"Heading 2\" style",  // 60
    "the document contains no paragraphs associated with the \"Heading 1\"..\"Heading %d\" style",  // 61
    "some of the selected headings are of level 1, and can't be promoted even further",  // 62
    "some of the selected headings are of level %d, and can't be demoted even further",  // 63
    "there are no bookmarks in the document",  // 64
    "there is only one section in the document",  // 65
    "no section selected in the Control Board above",  // 66
    "the first document section selected in the Control Board above",  // 67
    "the last document section selected in the Control Board above",  // 68
    "no paragraphs are formatted with the \"%s\" style, or such paragraphs are part of currently unavailable portions of the document",  // 69
    "the \"%s\" style is the default style and cannot be deleted",  // 70
    "no list selected in the Control Board above",  // 71
    "all the items of the list selected in the Control Board above, are selected in the document",  // 72
    "the document selection already belongs to the list selected in the Control Board above",  // 73
    "the Format Palette is empty",  // 74
    "the default Format Palette is already loaded",  // 75
    "no clip selected in the Control Board above",  // 76
    "the active document is newly created, and doesn't have a corresponding file on a disk yet",  // 77
    "no font or paragraph format was previously copied",  // 78
    "no misspelt word selected",  // 79
    "selection contains fragments associated with different languages",  // 80
    "no footnote selected",  // 81
    "no endnote selected",  // 82
    "no note selected",  // 83
    "there are no document windows to minimize",  // 84
    "there are no document windows previously minimized by the \"Minimize all\" command",  // 85
    "no table selected",  // 86
    "no picture selected",  // 87
    "selected pictures display in line with text",  // 88
    "selected pictures contain too few different colors",  // 89
    "no section break selected",  // 90
    "no bulleted list selected",  // 91
    "no automatic list selected",  // 92
    "no header/footer selected",  // 93
    "only the table's first row or a contiguous sequence of the table's top rows can be repeated as header rows",  // 94
    "multiple bookmarks are selected in the Control Board above",  // 95
    "there are no index entries in the document",  // 96
    "multiple index entries are selected in the Control Board above",  // 97
    "no Table of Contents selected",  // 98
    "no index selected",  // 99
    "no selection locked",  // 100
    "no fragment selected in the Control Board above",  // 101
    "the current selection in the active document is already locked",  // 102
    "no bookmark selected in the Control Board above",  // 103
    "the Spotlight mode is off",  // 104
    "there is no open document associated with this number",  // 105
    "the Split view is off",  // 106
    "selection contains collapsed headings",  // 107
    "it is inapplicable to the selected objects",  // 108
    "multiple pictures selected",  // 109
    "selected picture has no wrap points",  // 110
    "the first selected paragraph is blank, or begins with a space or special character",  // 111
};

}  // namespace

// The index is a table position, not a stored number, and must lie from 0 to kCategoryCount - 1.
// Nothing is checked here: a negative value turns into a huge std::size_t in the cast and reads
// outside the array. The reference points into the constant table itself, so callers may keep it
// without owning anything.
const CommandCategory& Category(int index) { return kCategories[static_cast<std::size_t>(index)]; }

// Gives the category name on a single line. Some table names contain a carriage return as a line
// break, so "Table of\rContents" at position 12 comes back as "Table of Contents". The index has
// the same precondition as in Category.
std::string CategoryDisplayName(int index) {
    // Works on a copy, because the table is constant and Category(index).name has to keep its line
    // break for callers that read it directly.
    std::string name = Category(index).name;
    // Each break is exchanged for one space, so the length stays the same. This relies on the
    // table names having no space next to the \r; "Header &\rFooter" would otherwise show a double
    // space.
    std::replace(name.begin(), name.end(), '\r', ' ');
    return name;
}

// Tests an id against the Format Brush list by binary search. An unknown id simply yields false.
bool IsFormatBrushCommand(CommandId id) {
    // Being a function-local static, the list is built and sorted on the first call only, and
    // later calls reuse it. The language guarantees that this initialization runs once even if
    // several threads make the first call together.
    static const std::vector<CommandId> ids = FormatBrushIds();
    return std::binary_search(ids.begin(), ids.end(), id);
}

// Turns a reason number into its text and never returns null for the numbers the table covers. The
// result is a string constant that the caller must not free. For reasons 61, 63, 69 and 70 it is
// still a format string whose placeholder the caller has to fill in.
const char* ReasonText(int reason) {
    // This special reason has no entry in kReasons, so it is tested before the range check, which
    // would otherwise treat it as an ordinary number.
    if (reason == kReasonNotInBuild)
        return "this function is not available in this build";
    // Both ends are checked because the number is used directly as an array index: 111 gives the
    // last text, while -1 and 112 give an empty string.
    return reason >= 0 && reason < 112 ? kReasons[reason] : "";
}

// Maps the consecutive command ids 12160 to 12168 to underline style numbers, and every other id
// to 27. Since 27 doesn't occur in kStyles, a caller can tell the fallback from a real match.
int UnderlineStyleOfCommand(CommandId id) {
    // Indexed by the distance from 12160, so the order matters and the size must match the id
    // range tested below.
    static const int kStyles[9] = {1, 2, 3, 4, 7, 9, 11, 39, 43};
    // For example, 12164 reads kStyles[4] and gives 7, and 12168 reads the last element and gives
    // 43. Widening the range without extending the array would read past its end.
    return id >= 12160 && id <= 12168 ? kStyles[id - 12160] : 27;
}

// Finds the table position whose storedNumber equals the given number, the reverse of reading
// storedNumber through Category. For example, 28 gives 13 ("Index") and 25 gives 29
// ("Print\rPreview").
int TCommandManager::ToolbarIndexOfNumber(int number) {
    // The scan runs from the end, so the last entry would win if two shared a number. The numbers
    // listed in the table are all different, which makes the direction irrelevant to the result; a
    // new category needs an unused number to keep it so.
    for (int i = kCategoryCount - 1; i >= 0; --i)
        if (kCategories[static_cast<std::size_t>(i)].storedNumber == number)
            return i;
    // 255 means that no category has this number, as with 33. Callers need to test for it before
    // passing the result to Category, which doesn't check its index.
    return 255;
}

}  // namespace commands
