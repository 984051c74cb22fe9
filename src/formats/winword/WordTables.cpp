#include "formats/winword/WordTables.h"

#include <algorithm>

#include "formats/winword/WordRead.h"

namespace formats {

void ReadWordDop(WordReadContext& context) {
    const std::uint32_t fc = FibLong(context, Fib::fcDop);
    const std::uint32_t size = std::min<std::uint32_t>(FibLcb(context, Fib::fcDop), kDopSize);
    std::fill(std::begin(context.dop), std::end(context.dop), 0);
    if (size == 0)
        return;
    if (std::uint64_t{fc} + size > context.tableStream.size)
        throw WordReadError("DOP outside the table stream");
    ReadStreamAt(context.tableStream, fc, context.dop, size);
}

void ReadWordDocProperties(WordReadContext& context) {
    // The association strings; the property sets of Word 97 come through the storage.
    WordBuffer associations;
    ReadFibTable(associations, Fib::fcSttbfAssoc, context);
}

void ReadWordBookmarks(WordReadContext& context) {
    ReadFibTable(context.sttbfBkmk, Fib::fcSttbfbkmk, context);
    ReadFibTable(context.plcfBkf, Fib::fcPlcfbkf, context);
    ReadFibTable(context.plcfBkl, Fib::fcPlcfbkl, context);
}

void ReadWordFonts(WordReadContext& context) {
    // Word 6 keeps its font table in "WordDocument", which is then the table stream anyway.
    WordBuffer fonts;
    ReadFibTable(fonts, Fib::fcSttbfffn, context);
}

void ReadWordLists(WordReadContext& context) {
    if (!context.word97)
        return;
    // The level records follow the list records without a length of their own.
    const std::uint32_t start = FibLong(context, Fib::fcPlcfLst);
    const std::uint32_t end = FibLong(context, Fib::fcPlfLfo);
    ReadFcLcb(context.listTable, start, end > start ? end - start : 0, context);
    ReadFibTable(context.listOverrides, Fib::fcPlfLfo, context);
}

void ReadWordStyles(WordReadContext& context) {
    WordBuffer sheet;
    ReadFibTable(sheet, Fib::fcStshf, context);
}

}  // namespace formats
