/*
 * Cuts RTF control words out of a byte buffer, maps them to positions in a fixed word table, and
 * converts bytes to and from hexadecimal text. ReadRtfToken lower-cases and measures a word in
 * place; the token then goes to LookupRtfKeyword for its index and to RtfTokenValue or
 * RtfTokenToggle for its parameter. A token points into the caller's buffer, which must therefore
 * outlive it. Lookups, ready-made tokens and byte classes share one static index, reached through
 * Index(), which builds it on first use.
 */
#include "files/RtfKeywords.h"

#include <cstring>
#include <mutex>

#include "framework/CodePages.h"
#include "platform/Nls.h"
#include "platform/core/Ascii.h"

namespace files {

// Positions must match the RtfKw constants: "par" is entry 298 and kPar is 298, so inserting a
// word means renumbering those after it and raising kRtfKeywordCount. Words must stay sorted and
// start with lower-case letters, since BuildIndex subtracts 'a' from the first two characters. Too
// few words would leave null entries that strlen cannot take.
const char* const RtfKeywordTable[kRtfKeywordCount] = {
    "aenddoc", "aendnotes", "aftncn", "aftnnalc", "aftnnar", "aftnnauc", "aftnnchi", "aftnnrlc", "aftnnruc", "aftnrestart",
    "aftnrstcont", "aftnsep", "aftnsepc", "aftnstart", "alntblind", "alt", "annotation", "ansicpg", "atnauthor", "atnicn",
    "atnid", "atnref", "atntime", "atrfend", "atrfstart", "author", "autosavedorigfmt", "autosavedorigname", "b", "bin",
    "bkmkend", "bkmkstart", "blue", "brdrb", "brdrbtw", "brdrcf", "brdrdash", "brdrdashd", "brdrdashdd", "brdrdashdotstr",
    "brdrdashsm", "brdrdb", "brdrdot", "brdremboss", "brdrengrave", "brdrhair", "brdrinset", "brdrl", "brdrnone", "brdroutset",
    "brdrr", "brdrs", "brdrt", "brdrth", "brdrthtnlg", "brdrthtnmg", "brdrthtnsg", "brdrtnthlg", "brdrtnthmg", "brdrtnthsg",
    "brdrtnthtnlg", "brdrtnthtnmg", "brdrtnthtnsg", "brdrtriple", "brdrw", "brdrwavy", "brdrwavydb", "brsp", "bullet", "buptim",
    "bxe", "caps", "category", "cbpat", "cell", "cellx", "cf", "cfpat", "charscalex", "chcbpat",
    "chcfpat", "chftn", "chftnsep", "chftnsepc", "chshdng", "clbrdrb", "clbrdrl", "clbrdrr", "clbrdrt", "clcbpat",
    "clcfpat", "clippybank", "clmgf", "clmrg", "clpadb", "clpadfb", "clpadfl", "clpadfr", "clpadft", "clpadl",
    "clpadr", "clpadt", "clrltvwdth", "clshdng", "clvertalb", "clvertalc", "clvertalt", "clvmgf", "clvmrg", "collapsedh",
    "colno", "colortbl", "cols", "colsr", "colsx", "column", "colw", "comment", "company", "contextualspace",
    "cpg", "creatim", "cs", "ctrl", "datafield", "deflang", "deflangcoding", "deftab", "deleted", "dn",
    "do", "doccomm", "dptxbxtext", "dropcapli", "dropcapt", "ds", "dskcharnr", "dskparnr", "dxfrtext", "dy",
    "embo", "emdash", "emfblip", "endash", "endnhere", "expnd", "expndtw", "f", "facingp", "falt",
    "fcharset", "fdecor", "fet", "fi", "field", "file", "filetbl", "fldinst", "fldrslt", "fmodern",
    "fn", "fnetwork", "fnil", "fontemb", "fontfile", "fonttbl", "footer", "footerf", "footerl", "footerr",
    "footery", "footnote", "fprq", "froman", "fs", "fscript", "fswiss", "ftnalt", "ftnbj", "ftncn",
    "ftnnalc", "ftnnar", "ftnnauc", "ftnnchi", "ftnnrlc", "ftnnruc", "ftnrestart", "ftnrstcont", "ftnrstpg", "ftnsep",
    "ftnsepc", "ftnstart", "ftntj", "generator", "green", "header", "headerf", "headerl", "headerr", "headery",
    "highlight", "hr", "htmautsp", "hyphauto", "hyphcaps", "hyphconsec", "hyphhotz", "hyphpar", "i", "ilvl",
    "impr", "info", "intbl", "ixe", "jclisttab", "jpegblip", "jpegdata", "keep", "keepn", "keepnoff",
    "keepoff", "kerning", "keycode", "keywords", "landscape", "lang", "ldblquote", "levelfollow", "leveljc", "levellegal",
    "levelnfc", "levelnorestart", "levelnumbers", "levelpicture", "levelstartat", "leveltext", "lfolevel", "li", "line", "linebetcol",
    "linecont", "linemod", "lineppage", "linerestart", "linestarts", "linex", "list", "listhybrid", "listid", "listlevel",
    "listoverride", "listoverridecount", "listoverridestartat", "listoverridetable", "listpicture", "listsimple", "listtable", "listtext", "lndscpsxn", "lquote",
    "ls", "mac", "manager", "margb", "margbsxn", "margl", "marglsxn", "margmirror", "margr", "margrsxn",
    "margt", "margtsxn", "min", "mo", "nextfile", "nofchars", "nofcharsws", "nofpages", "nofwords", "noline",
    "nonshppict", "nosupersub", "nowidctlpar", "objalias", "objclass", "objdata", "object", "objname", "objsect", "objtime",
    "operator", "outl", "outlinelevel", "page", "pagebb", "pagebboff", "paperh", "paperw", "par", "pard",
    "pghsxn", "pgncont", "pgndec", "pgnlcltr", "pgnlcrm", "pgnrestart", "pgnstarts", "pgnucltr", "pgnucrm", "pgwsxn",
    "pich", "pichgoal", "picprop", "picscalex", "picscaley", "pict", "picw", "picwgoal", "plain", "pn",
    "pnf", "pngblip", "pnhang", "pnindent", "pnlvl", "pnlvlblt", "pnprev", "pnseclvl", "pnstart", "pntext",
    "pntxta", "pntxtb", "printim", "private1", "qc", "qj", "ql", "qr", "rdblquote", "red",
    "result", "revtbl", "revtim", "ri", "row", "rquote", "rxe", "s", "sa", "saauto",
    "saftnnalc", "saftnnar", "saftnnauc", "saftnnchi", "saftnnrlc", "saftnnruc", "saftnrestart", "saftnrstcont", "saftnstart", "sb",
    "sbasedon", "sbauto", "sbkcol", "sbkeven", "sbknone", "sbkodd", "sbkpage", "scaps", "sec", "sect",
    "sectd", "sectfullsaved", "sftnbj", "sftnnalc", "sftnnar", "sftnnauc", "sftnnchi", "sftnnrlc", "sftnnruc", "sftnrestart",
    "sftnrstcont", "sftnrstpg", "sftnstart", "sftntj", "shad", "shading", "shift", "shp", "shpbottom", "shpbottompg",
    "shpfhdr", "shpinst", "shpleft", "shpleftpg", "shppict", "shpright", "shprightpg", "shprslt", "shpsel", "shptop",
    "shptoppg", "shptxt", "shpwr", "shpwrk", "shpz", "sl", "slmult", "sn", "snext", "sp",
    "stloverrides", "strike", "striked", "stylesheet", "sub", "subject", "super", "sv", "tab", "tb",
    "tblseltype", "tc", "template", "title", "titlepg", "tldot", "tlhyph", "tlul", "tqc", "tqdec",
    "tqr", "trbrdrb", "trbrdrh", "trbrdrl", "trbrdrr", "trbrdrt", "trbrdrv", "trcbpat", "trcfpat", "trftswidth",
    "trgaph", "trhdr", "trkeep", "trleft", "trowd", "trpaddb", "trpaddfb", "trpaddfl", "trpaddfr", "trpaddft",
    "trpaddl", "trpaddr", "trpaddt", "trqc", "trql", "trqr", "trrh", "trshdng", "trwwidth", "tx",
    "txe", "u", "uc", "ud", "ul", "ulc", "uld", "uldash", "uldashd", "uldashdd",
    "uldb", "ulhwave", "ulldash", "ulnone", "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash",
    "ululdbwave", "ulw", "ulwave", "up", "upr", "useltbaln", "version", "viewscale", "viewzk", "widctlpar",
    "widowctrl", "wmetafile", "wrttarg", "wrttargrelto", "wrttargtype", "xe", "yr", "yxe", "zoomtofitpage",
};

namespace {

// One bucket per pair of first letters. The table is sorted, so the longer words of a pair lie
// between first and last; -1 marks none.
struct Bucket {
    // Index of the word that consists of just these two letters, or -1. For "fs" it is 174, while
    // first is 175 for "fscript".
    std::int32_t twoLetter;
    std::int32_t first;
    std::int32_t last;
};

struct KeywordIndex {
    std::uint8_t lengths[kRtfKeywordCount];
    // Holds the full word length, not the length of the tail, for words of three or more letters,
    // and 0 for shorter ones. The lookup can thus compare it directly with token.length.
    std::uint8_t tailLengths[kRtfKeywordCount];
    // Points at the third letter inside the table's own string; null for words of one or two
    // letters.
    const char* tails[kRtfKeywordCount];
    std::int32_t oneLetter[26];
    Bucket buckets[26][26];
    std::uint8_t outClass[256];
    RtfToken par, row, cell;
};

// Built once, then only read, so the reader and the writer may use it from any thread.
KeywordIndex index;
std::once_flag built;

bool IsLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Works on index directly and must not call Index() or the accessors below, because that would
// enter call_once again on the same flag while it is still running.
void BuildIndex() {
    for (int b = 0; b < 256; ++b)
        index.outClass[b] = b < 32 ? RtfOutClass::Control : b < 128 ? RtfOutClass::Plain : RtfOutClass::Hex;
    // These three fall in the Plain range, so they have to be overridden after the loop has filled
    // it.
    index.outClass[static_cast<std::uint8_t>('\\')] = RtfOutClass::Escaped;
    index.outClass[static_cast<std::uint8_t>('{')] = RtfOutClass::Escaped;
    index.outClass[static_cast<std::uint8_t>('}')] = RtfOutClass::Escaped;
    // Zero is a valid index ("aenddoc"), so the zeroed static storage cannot stand for "no word".
    for (auto& e : index.oneLetter)
        e = -1;
    for (auto& row : index.buckets)
        for (auto& b : row)
            b = {-1, -1, -1};
    for (int i = 0; i < kRtfKeywordCount; ++i) {
        const char* word = RtfKeywordTable[i];
        const int length = static_cast<int>(std::strlen(word));
        index.lengths[i] = static_cast<std::uint8_t>(length);
        index.tailLengths[i] = 0;
        index.tails[i] = nullptr;
        if (length == 1) {
            index.oneLetter[word[0] - 'a'] = i;
            continue;
        }
        Bucket& bucket = index.buckets[word[0] - 'a'][word[1] - 'a'];
        if (length == 2) {
            bucket.twoLetter = i;
            continue;
        }
        // Overwritten by each longer word of the pair, so it ends on the final one, while first
        // keeps the earliest. For "pa" the range becomes 293 ("page") to 299 ("pard").
        bucket.last = i;
        if (bucket.first < 0)
            bucket.first = i;
        index.tails[i] = word + 2;
        index.tailLengths[i] = static_cast<std::uint8_t>(length);
    }
    // Needs index.lengths, so it runs after the table loop. With end equal to length the token has
    // no parameter and no delimiter: its value reads as 0 and its toggle as 1.
    auto ready = [](RtfToken& token, int i) {
        token.word = reinterpret_cast<const std::uint8_t*>(RtfKeywordTable[i]);
        token.length = index.lengths[i];
        token.end = token.length;
    };
    ready(index.par, RtfKw::kPar);
    ready(index.row, RtfKw::kRow);
    ready(index.cell, RtfKw::kCell);
}

const KeywordIndex& Index() {
    // Threads that arrive during the build wait here until it is complete, so none sees a
    // half-filled index.
    std::call_once(built, BuildIndex);
    return index;
}

}  // namespace

void BuildRtfKeywordIndex() { Index(); }

// An index out of range, including the -1 of a failed lookup, gives 0.
int RtfKeywordLength(int i) { return i >= 0 && i < kRtfKeywordCount ? Index().lengths[i] : 0; }
std::uint8_t RtfOutputClass(std::uint8_t byte) { return Index().outClass[byte]; }
const RtfToken& RtfParToken() { return Index().par; }
const RtfToken& RtfRowToken() { return Index().row; }
const RtfToken& RtfCellToken() { return Index().cell; }

int LookupRtfKeyword(const RtfToken& token) {
    const KeywordIndex& ix = Index();
    const std::uint8_t* w = token.word;
    if (token.length < 1 || !w)
        return -1;
    // Unsigned arithmetic turns characters below 'a' into huge numbers, so the one comparison
    // rejects both sides of the range.
    const unsigned a = w[0] - 'a';
    if (a >= 26)
        return -1;
    if (token.length == 1)
        return ix.oneLetter[a];
    const unsigned b = w[1] - 'a';
    if (b >= 26)
        return -1;
    const Bucket& bucket = ix.buckets[a][b];
    if (token.length == 2)
        return bucket.twoLetter;
    if (bucket.first < 0)
        return -1;
    // Lengths first: most words of a bucket differ in length, and then no bytes are compared.
    const std::size_t tail = static_cast<std::size_t>(token.length - 2);
    // Comparing from the third letter is enough because sorting keeps words with other first
    // letters out of the range. For "par" the scan passes "page" to "paperw" on length alone and
    // compares one byte, 'r', at 298.
    for (int i = bucket.first; i <= bucket.last; ++i)
        if (ix.tailLengths[i] == token.length && std::memcmp(ix.tails[i], w + 2, tail) == 0)
            return i;
    return -1;
}

// The token covers letters, an optional minus, digits and one delimiting space. For "fs24 x"
// length is 2 and end is 5, so the caller resumes at 'x'.
RtfToken ReadRtfToken(std::uint8_t* p, const std::uint8_t* end) {
    RtfToken token;
    token.word = p;
    std::uint8_t* q = p;
    while (q < end && IsLetter(*q)) {
        *q = static_cast<std::uint8_t>(*q | 0x20);
        ++q;
    }
    token.length = static_cast<int>(q - p);
    // A space directly after the letters ends the word. Returning here keeps digits behind it as
    // text: in "b 12" the 12 is not a parameter.
    if (q < end && *q == ' ') {
        token.end = token.length + 1;
        return token;
    }
    if (q < end && *q == '-')
        ++q;
    while (q < end && *q >= '0' && *q <= '9')
        ++q;
    // One space belongs to the control word; further spaces are left as document text.
    if (q < end && *q == ' ')
        ++q;
    token.end = static_cast<int>(q - p);
    return token;
}

// Returns the number of parameter characters, minus sign included and delimiter excluded: 3 for
// "li-36 ", 0 for "par ".
int RtfTokenHasParam(const RtfToken& token) {
    int n = token.end - token.length;
    if (n > 0 && token.word[token.end - 1] == ' ')
        --n;
    return n;
}

// Reads the digits backwards from the end of the token, so no terminator is needed. For "li-36 "
// it skips the space, adds 6 and 30, then meets the minus and returns -36. Without digits the
// result is 0, so use RtfTokenHasParam to tell a missing parameter from a zero.
std::int32_t RtfTokenValue(const RtfToken& token) {
    int i = token.end - 1;
    if (i >= token.length && token.word[i] == ' ')
        --i;
    // Unsigned, so that an overlong parameter wraps modulo 2^32 instead of overflowing a signed
    // type: 4294967297 yields 1.
    std::uint32_t value = 0, scale = 1;
    while (i >= token.length && token.word[i] >= '0' && token.word[i] <= '9') {
        value += static_cast<std::uint32_t>(token.word[i] - '0') * scale;
        scale *= 10;
        --i;
    }
    if (i >= token.length && token.word[i] == '-')
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

// A bare word switches a property on: "b" gives 1 and "b0" gives 0. Other parameters come back
// unchanged, so the result is not limited to 0 and 1.
std::int32_t RtfTokenToggle(const RtfToken& token) {
    return RtfTokenHasParam(token) == 0 ? 1 : RtfTokenValue(token);
}

char IsRtfControlWordStart(const std::uint8_t* p) {
    return p[0] == '\\' && IsLetter(p[1]) ? static_cast<char>(p[1] | 0x20) : 0;
}

bool IsRtfIgnorableGroup(const std::uint8_t* p) { return p[0] == '{' && p[1] == '\\' && p[2] == '*'; }

// The output never overtakes the input (one byte for four), so decoding in place is safe.
int DecodeRtfHexRun(std::uint8_t* p, int n) {
    // Decoded bytes are packed from p, but what follows the run is not moved up. With n = 10 and
    // two units the result is 2: the output fills p[0] and p[1], and the undecoded rest still
    // starts at p + 8.
    std::uint8_t* out = p;
    const std::uint8_t* in = p;
    while (n >= 4 && in[0] == '\\' && in[1] == '\'') {
        const int hi = platform::HexDigitValue(in[2]), lo = platform::HexDigitValue(in[3]);
        *out++ = static_cast<std::uint8_t>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
        in += 4;
        n -= 4;
    }
    return n;
}

// Stops at max, at a lone last digit or at a pair with a non-hexadecimal character, leaving pos on
// the first character not consumed. "4a6g" gives one byte, 0x4a, with pos at '6'. White space also
// stops it, so a caller has to step over line breaks and call again.
int DecodeHexPairs(const char*& pos, const char* end, std::uint8_t* out, int max) {
    int count = 0;
    while (count < max && end - pos >= 2) {
        const int hi = platform::HexDigitValue(static_cast<std::uint8_t>(pos[0]));
        const int lo = platform::HexDigitValue(static_cast<std::uint8_t>(pos[1]));
        if (hi < 0 || lo < 0)
            break;
        out[count++] = static_cast<std::uint8_t>(hi << 4 | lo);
        pos += 2;
    }
    return count;
}

// Writes exactly 2 * n lower-case digits and no terminating zero.
void BytesToHex(const std::uint8_t* data, char* out, int n) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; ++i) {
        *out++ = digits[data[i] >> 4];
        *out++ = digits[data[i] & 15];
    }
}

// Writes 4 * n characters without a terminating zero; byte 0xe4 becomes \'e4. The output outgrows
// the input, so out must not overlap data.
void BytesToRtfHexEscapes(const std::uint8_t* data, char* out, int n) {
    for (int i = 0; i < n; ++i) {
        *out++ = '\\';
        *out++ = '\'';
        BytesToHex(data + i, out, 1);
        // BytesToHex received a copy of out, so its two digits still have to be stepped over here.
        out += 2;
    }
}

namespace {
int CountClassRun(const std::uint8_t* data, int n, std::uint8_t cls) {
    // Fetched once before the loop to keep the call_once check out of the per-byte work.
    const KeywordIndex& ix = Index();
    int i = 0;
    while (i < n && ix.outClass[data[i]] == cls)
        ++i;
    return i;
}
}  // namespace

// Length of the leading run of bytes 32 to 127 without backslash or braces, which need no
// escaping; 0 if the first byte is of another class or n is 0.
int CountRtfPlainBytes(const std::uint8_t* data, int n) { return CountClassRun(data, n, RtfOutClass::Plain); }
// Length of the leading run of bytes from 128 up, the ones to be written with BytesToRtfHexEscapes
// at four characters each.
int CountRtfHighBytes(const std::uint8_t* data, int n) { return CountClassRun(data, n, RtfOutClass::Hex); }

}  // namespace files
