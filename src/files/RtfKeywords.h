// The RTF control-word vocabulary shared by the reader and the writer: one fixed, sorted table
// addressed by index, the bucket index that makes a lookup a table access plus a short scan,
// the in-place tokenizer, and the hexadecimal helpers.
#pragma once

#include <cstdint>

namespace files {

inline constexpr int kRtfKeywordCount = 497;
extern const char* const RtfKeywordTable[kRtfKeywordCount];

// Indexes into RtfKeywordTable, named after the word.
namespace RtfKw {
enum : int {
        kAenddoc = 0, kAendnotes = 1, kAftncn = 2, kAftnnalc = 3, kAftnnar = 4, kAftnnauc = 5,
        kAftnnchi = 6, kAftnnrlc = 7, kAftnnruc = 8, kAftnrestart = 9, kAftnrstcont = 10, kAftnsep = 11,
        kAftnsepc = 12, kAftnstart = 13, kAlntblind = 14, kAlt = 15, kAnnotation = 16, kAnsicpg = 17,
        kAtnauthor = 18, kAtnicn = 19, kAtnid = 20, kAtnref = 21, kAtntime = 22, kAtrfend = 23,
        kAtrfstart = 24, kAuthor = 25, kAutosavedorigfmt = 26, kAutosavedorigname = 27, kB = 28, kBin = 29,
        kBkmkend = 30, kBkmkstart = 31, kBlue = 32, kBrdrb = 33, kBrdrbtw = 34, kBrdrcf = 35,
        kBrdrdash = 36, kBrdrdashd = 37, kBrdrdashdd = 38, kBrdrdashdotstr = 39, kBrdrdashsm = 40, kBrdrdb = 41,
        kBrdrdot = 42, kBrdremboss = 43, kBrdrengrave = 44, kBrdrhair = 45, kBrdrinset = 46, kBrdrl = 47,
        kBrdrnone = 48, kBrdroutset = 49, kBrdrr = 50, kBrdrs = 51, kBrdrt = 52, kBrdrth = 53,
        kBrdrthtnlg = 54, kBrdrthtnmg = 55, kBrdrthtnsg = 56, kBrdrtnthlg = 57, kBrdrtnthmg = 58, kBrdrtnthsg = 59,
        kBrdrtnthtnlg = 60, kBrdrtnthtnmg = 61, kBrdrtnthtnsg = 62, kBrdrtriple = 63, kBrdrw = 64, kBrdrwavy = 65,
        kBrdrwavydb = 66, kBrsp = 67, kBullet = 68, kBuptim = 69, kBxe = 70, kCaps = 71,
        kCategory = 72, kCbpat = 73, kCell = 74, kCellx = 75, kCf = 76, kCfpat = 77,
        kCharscalex = 78, kChcbpat = 79, kChcfpat = 80, kChftn = 81, kChftnsep = 82, kChftnsepc = 83,
        kChshdng = 84, kClbrdrb = 85, kClbrdrl = 86, kClbrdrr = 87, kClbrdrt = 88, kClcbpat = 89,
        kClcfpat = 90, kClippybank = 91, kClpadb = 92, kClpadfb = 93, kClpadfl = 94, kClpadfr = 95,
        kClpadft = 96, kClpadl = 97, kClpadr = 98, kClpadt = 99, kClrltvwdth = 100, kClshdng = 101,
        kClvertalb = 102, kClvertalc = 103, kClvertalt = 104, kClvmgf = 105, kClvmrg = 106, kCollapsedh = 107,
        kColno = 108, kColortbl = 109, kCols = 110, kColsr = 111, kColsx = 112, kColumn = 113,
        kColw = 114, kComment = 115, kCompany = 116, kContextualspace = 117, kCpg = 118, kCreatim = 119,
        kCs = 120, kCtrl = 121, kDatafield = 122, kDeflang = 123, kDeflangcoding = 124, kDeftab = 125,
        kDeleted = 126, kDn = 127, kDo = 128, kDoccomm = 129, kDptxbxtext = 130, kDropcapli = 131,
        kDropcapt = 132, kDs = 133, kDskcharnr = 134, kDskparnr = 135, kDxfrtext = 136, kDy = 137,
        kEmbo = 138, kEmdash = 139, kEmfblip = 140, kEndash = 141, kEndnhere = 142, kExpnd = 143,
        kExpndtw = 144, kF = 145, kFacingp = 146, kFalt = 147, kFcharset = 148, kFdecor = 149,
        kFet = 150, kFi = 151, kField = 152, kFile = 153, kFiletbl = 154, kFldinst = 155,
        kFldrslt = 156, kFmodern = 157, kFn = 158, kFnetwork = 159, kFnil = 160, kFontemb = 161,
        kFontfile = 162, kFonttbl = 163, kFooter = 164, kFooterf = 165, kFooterl = 166, kFooterr = 167,
        kFootery = 168, kFootnote = 169, kFprq = 170, kFroman = 171, kFs = 172, kFscript = 173,
        kFswiss = 174, kFtnalt = 175, kFtnbj = 176, kFtncn = 177, kFtnnalc = 178, kFtnnar = 179,
        kFtnnauc = 180, kFtnnchi = 181, kFtnnrlc = 182, kFtnnruc = 183, kFtnrestart = 184, kFtnrstcont = 185,
        kFtnrstpg = 186, kFtnsep = 187, kFtnsepc = 188, kFtnstart = 189, kFtntj = 190, kGenerator = 191,
        kGreen = 192, kHeader = 193, kHeaderf = 194, kHeaderl = 195, kHeaderr = 196, kHeadery = 197,
        kHighlight = 198, kHr = 199, kHtmautsp = 200, kHyphauto = 201, kHyphcaps = 202, kHyphconsec = 203,
        kHyphhotz = 204, kHyphpar = 205, kI = 206, kIlvl = 207, kImpr = 208, kInfo = 209,
        kIntbl = 210, kIxe = 211, kJclisttab = 212, kJpegblip = 213, kJpegdata = 214, kKeep = 215,
        kKeepn = 216, kKeepnoff = 217, kKeepoff = 218, kKerning = 219, kKeycode = 220, kKeywords = 221,
        kLandscape = 222, kLang = 223, kLdblquote = 224, kLevelfollow = 225, kLeveljc = 226, kLevellegal = 227,
        kLevelnfc = 228, kLevelnorestart = 229, kLevelnumbers = 230, kLevelpicture = 231, kLevelstartat = 232, kLeveltext = 233,
        kLfolevel = 234, kLi = 235, kLine = 236, kLinebetcol = 237, kLinecont = 238, kLinemod = 239,
        kLineppage = 240, kLinerestart = 241, kLinestarts = 242, kLinex = 243, kList = 244, kListhybrid = 245,
        kListid = 246, kListlevel = 247, kListoverride = 248, kListoverridecount = 249, kListoverridestartat = 250, kListoverridetable = 251,
        kListpicture = 252, kListsimple = 253, kListtable = 254, kListtext = 255, kLndscpsxn = 256, kLquote = 257,
        kLs = 258, kMac = 259, kManager = 260, kMargb = 261, kMargbsxn = 262, kMargl = 263,
        kMarglsxn = 264, kMargmirror = 265, kMargr = 266, kMargrsxn = 267, kMargt = 268, kMargtsxn = 269,
        kMin = 270, kMo = 271, kNextfile = 272, kNofchars = 273, kNofcharsws = 274, kNofpages = 275,
        kNofwords = 276, kNoline = 277, kNonshppict = 278, kNosupersub = 279, kNowidctlpar = 280, kObjalias = 281,
        kObjclass = 282, kObjdata = 283, kObject = 284, kObjname = 285, kObjsect = 286, kObjtime = 287,
        kOperator = 288, kOutl = 289, kOutlinelevel = 290, kPage = 291, kPagebb = 292, kPagebboff = 293,
        kPaperh = 294, kPaperw = 295, kPar = 296, kPard = 297, kPghsxn = 298, kPgncont = 299,
        kPgndec = 300, kPgnlcltr = 301, kPgnlcrm = 302, kPgnrestart = 303, kPgnstarts = 304, kPgnucltr = 305,
        kPgnucrm = 306, kPgwsxn = 307, kPich = 308, kPichgoal = 309, kPicprop = 310, kPicscalex = 311,
        kPicscaley = 312, kPict = 313, kPicw = 314, kPicwgoal = 315, kPlain = 316, kPn = 317,
        kPnf = 318, kPngblip = 319, kPnhang = 320, kPnindent = 321, kPnlvl = 322, kPnlvlblt = 323,
        kPnprev = 324, kPnseclvl = 325, kPnstart = 326, kPntext = 327, kPntxta = 328, kPntxtb = 329,
        kPrintim = 330, kPrivate1 = 331, kQc = 332, kQj = 333, kQl = 334, kQr = 335,
        kRdblquote = 336, kRed = 337, kResult = 338, kRevtbl = 339, kRevtim = 340, kRi = 341,
        kRow = 342, kRquote = 343, kRxe = 344, kS = 345, kSa = 346, kSaauto = 347,
        kSaftnnalc = 348, kSaftnnar = 349, kSaftnnauc = 350, kSaftnnchi = 351, kSaftnnrlc = 352, kSaftnnruc = 353,
        kSaftnrestart = 354, kSaftnrstcont = 355, kSaftnstart = 356, kSb = 357, kSbasedon = 358, kSbauto = 359,
        kSbkcol = 360, kSbkeven = 361, kSbknone = 362, kSbkodd = 363, kSbkpage = 364, kScaps = 365,
        kSec = 366, kSect = 367, kSectd = 368, kSectfullsaved = 369, kSftnbj = 370, kSftnnalc = 371,
        kSftnnar = 372, kSftnnauc = 373, kSftnnchi = 374, kSftnnrlc = 375, kSftnnruc = 376, kSftnrestart = 377,
        kSftnrstcont = 378, kSftnrstpg = 379, kSftnstart = 380, kSftntj = 381, kShad = 382, kShading = 383,
        kShift = 384, kShp = 385, kShpbottom = 386, kShpbottompg = 387, kShpfhdr = 388, kShpinst = 389,
        kShpleft = 390, kShpleftpg = 391, kShppict = 392, kShpright = 393, kShprightpg = 394, kShprslt = 395,
        kShpsel = 396, kShptop = 397, kShptoppg = 398, kShptxt = 399, kShpwr = 400, kShpwrk = 401,
        kShpz = 402, kSl = 403, kSlmult = 404, kSn = 405, kSnext = 406, kSp = 407,
        kStloverrides = 408, kStrike = 409, kStriked = 410, kStylesheet = 411, kSub = 412, kSubject = 413,
        kSuper = 414, kSv = 415, kTab = 416, kTb = 417, kTblseltype = 418, kTc = 419,
        kTemplate = 420, kTitle = 421, kTitlepg = 422, kTldot = 423, kTlhyph = 424, kTlul = 425,
        kTqc = 426, kTqdec = 427, kTqr = 428, kTrbrdrb = 429, kTrbrdrh = 430, kTrbrdrl = 431,
        kTrbrdrr = 432, kTrbrdrt = 433, kTrbrdrv = 434, kTrcbpat = 435, kTrcfpat = 436, kTrftswidth = 437,
        kTrgaph = 438, kTrhdr = 439, kTrkeep = 440, kTrleft = 441, kTrowd = 442, kTrpaddb = 443,
        kTrpaddfb = 444, kTrpaddfl = 445, kTrpaddfr = 446, kTrpaddft = 447, kTrpaddl = 448, kTrpaddr = 449,
        kTrpaddt = 450, kTrqc = 451, kTrql = 452, kTrqr = 453, kTrrh = 454, kTrshdng = 455,
        kTrwwidth = 456, kTx = 457, kTxe = 458, kU = 459, kUc = 460, kUd = 461,
        kUl = 462, kUlc = 463, kUld = 464, kUldash = 465, kUldashd = 466, kUldashdd = 467,
        kUldb = 468, kUlhwave = 469, kUlldash = 470, kUlnone = 471, kUlth = 472, kUlthd = 473,
        kUlthdash = 474, kUlthdashd = 475, kUlthdashdd = 476, kUlthldash = 477, kUluldbwave = 478, kUlw = 479,
        kUlwave = 480, kUp = 481, kUpr = 482, kUseltbaln = 483, kVersion = 484, kViewscale = 485,
        kViewzk = 486, kWidctlpar = 487, kWidowctrl = 488, kWmetafile = 489, kWrttarg = 490, kWrttargrelto = 491,
        kWrttargtype = 492, kXe = 493, kYr = 494, kYxe = 495, kZoomtofitpage = 496,
};
}  // namespace RtfKw

// A cut-out control word: word points at its first letter, end is the offset from there of the
// first byte after the word, its parameter and its delimiter; length counts the letters.
struct RtfToken {
    const std::uint8_t* word = nullptr;
    int end = 0;
    int length = 0;
};

// Output classes of bytes: control, plain, escaped with a backslash, written as \'hh.
namespace RtfOutClass {
enum : std::uint8_t { Control = 0, Plain = 1, Escaped = 2, Hex = 3 };
}

// Builds the lookup index once; every function below calls it on first use as well.
void BuildRtfKeywordIndex();
int RtfKeywordLength(int index);
std::uint8_t RtfOutputClass(std::uint8_t byte);
// Ready-made tokens for acting as if a word had been read.
const RtfToken& RtfParToken();
const RtfToken& RtfRowToken();
const RtfToken& RtfCellToken();

// -1 for a word not in the table; the token must be lower case already.
int LookupRtfKeyword(const RtfToken& token);
// p is the first letter after a backslash; letters are lower-cased in place. Nothing at or past
// end is read, so a word cut off by the end of the data ends there.
RtfToken ReadRtfToken(std::uint8_t* p, const std::uint8_t* end);
int RtfTokenHasParam(const RtfToken& token);
std::int32_t RtfTokenValue(const RtfToken& token);
std::int32_t RtfTokenToggle(const RtfToken& token);
// The lower-cased letter when p[0] is a backslash and p[1] a letter, else 0 (needs 2 bytes).
char IsRtfControlWordStart(const std::uint8_t* p);
// "{\*" (needs 3 bytes).
bool IsRtfIgnorableGroup(const std::uint8_t* p);

// Decodes \'hh units in place from p while at least 4 of n bytes remain; returns n less 4 per
// decoded byte. A digit that is not hexadecimal counts as 0.
int DecodeRtfHexRun(std::uint8_t* p, int n);
// Pairs of hexadecimal digits from pos (up to end) into out, at most max bytes; pos advances.
int DecodeHexPairs(const char*& pos, const char* end, std::uint8_t* out, int max);
void BytesToHex(const std::uint8_t* data, char* out, int n);
void BytesToRtfHexEscapes(const std::uint8_t* data, char* out, int n);
int CountRtfPlainBytes(const std::uint8_t* data, int n);
int CountRtfHighBytes(const std::uint8_t* data, int n);
// The byte that means the character in a single-byte page when exactly one byte does and it
// reads back as that character (no best-fit look-alike); -1 otherwise. The writer spells such
// bytes as \u with the byte as fallback, and the reader keeps them in the font's page.
int RtfSingleByteOfChar(char16_t c, unsigned codePage);

}  // namespace files
