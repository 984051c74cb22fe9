// The RTF control-word vocabulary shared by the reader and the writer: one fixed, sorted table
// addressed by index, the bucket index that makes a lookup a table access plus a short scan,
// the in-place tokenizer, and the hexadecimal helpers.
#pragma once

#include <cstdint>

namespace files {

inline constexpr int kRtfKeywordCount = 499;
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
        kClcfpat = 90, kClippybank = 91, kClmgf = 92, kClmrg = 93, kClpadb = 94, kClpadfb = 95,
        kClpadfl = 96, kClpadfr = 97, kClpadft = 98, kClpadl = 99, kClpadr = 100, kClpadt = 101,
        kClrltvwdth = 102, kClshdng = 103, kClvertalb = 104, kClvertalc = 105, kClvertalt = 106, kClvmgf = 107,
        kClvmrg = 108, kCollapsedh = 109, kColno = 110, kColortbl = 111, kCols = 112, kColsr = 113,
        kColsx = 114, kColumn = 115, kColw = 116, kComment = 117, kCompany = 118, kContextualspace = 119,
        kCpg = 120, kCreatim = 121, kCs = 122, kCtrl = 123, kDatafield = 124, kDeflang = 125,
        kDeflangcoding = 126, kDeftab = 127, kDeleted = 128, kDn = 129, kDo = 130, kDoccomm = 131,
        kDptxbxtext = 132, kDropcapli = 133, kDropcapt = 134, kDs = 135, kDskcharnr = 136, kDskparnr = 137,
        kDxfrtext = 138, kDy = 139, kEmbo = 140, kEmdash = 141, kEmfblip = 142, kEndash = 143,
        kEndnhere = 144, kExpnd = 145, kExpndtw = 146, kF = 147, kFacingp = 148, kFalt = 149,
        kFcharset = 150, kFdecor = 151, kFet = 152, kFi = 153, kField = 154, kFile = 155,
        kFiletbl = 156, kFldinst = 157, kFldrslt = 158, kFmodern = 159, kFn = 160, kFnetwork = 161,
        kFnil = 162, kFontemb = 163, kFontfile = 164, kFonttbl = 165, kFooter = 166, kFooterf = 167,
        kFooterl = 168, kFooterr = 169, kFootery = 170, kFootnote = 171, kFprq = 172, kFroman = 173,
        kFs = 174, kFscript = 175, kFswiss = 176, kFtnalt = 177, kFtnbj = 178, kFtncn = 179,
        kFtnnalc = 180, kFtnnar = 181, kFtnnauc = 182, kFtnnchi = 183, kFtnnrlc = 184, kFtnnruc = 185,
        kFtnrestart = 186, kFtnrstcont = 187, kFtnrstpg = 188, kFtnsep = 189, kFtnsepc = 190, kFtnstart = 191,
        kFtntj = 192, kGenerator = 193, kGreen = 194, kHeader = 195, kHeaderf = 196, kHeaderl = 197,
        kHeaderr = 198, kHeadery = 199, kHighlight = 200, kHr = 201, kHtmautsp = 202, kHyphauto = 203,
        kHyphcaps = 204, kHyphconsec = 205, kHyphhotz = 206, kHyphpar = 207, kI = 208, kIlvl = 209,
        kImpr = 210, kInfo = 211, kIntbl = 212, kIxe = 213, kJclisttab = 214, kJpegblip = 215,
        kJpegdata = 216, kKeep = 217, kKeepn = 218, kKeepnoff = 219, kKeepoff = 220, kKerning = 221,
        kKeycode = 222, kKeywords = 223, kLandscape = 224, kLang = 225, kLdblquote = 226, kLevelfollow = 227,
        kLeveljc = 228, kLevellegal = 229, kLevelnfc = 230, kLevelnorestart = 231, kLevelnumbers = 232, kLevelpicture = 233,
        kLevelstartat = 234, kLeveltext = 235, kLfolevel = 236, kLi = 237, kLine = 238, kLinebetcol = 239,
        kLinecont = 240, kLinemod = 241, kLineppage = 242, kLinerestart = 243, kLinestarts = 244, kLinex = 245,
        kList = 246, kListhybrid = 247, kListid = 248, kListlevel = 249, kListoverride = 250, kListoverridecount = 251,
        kListoverridestartat = 252, kListoverridetable = 253, kListpicture = 254, kListsimple = 255, kListtable = 256, kListtext = 257,
        kLndscpsxn = 258, kLquote = 259, kLs = 260, kMac = 261, kManager = 262, kMargb = 263,
        kMargbsxn = 264, kMargl = 265, kMarglsxn = 266, kMargmirror = 267, kMargr = 268, kMargrsxn = 269,
        kMargt = 270, kMargtsxn = 271, kMin = 272, kMo = 273, kNextfile = 274, kNofchars = 275,
        kNofcharsws = 276, kNofpages = 277, kNofwords = 278, kNoline = 279, kNonshppict = 280, kNosupersub = 281,
        kNowidctlpar = 282, kObjalias = 283, kObjclass = 284, kObjdata = 285, kObject = 286, kObjname = 287,
        kObjsect = 288, kObjtime = 289, kOperator = 290, kOutl = 291, kOutlinelevel = 292, kPage = 293,
        kPagebb = 294, kPagebboff = 295, kPaperh = 296, kPaperw = 297, kPar = 298, kPard = 299,
        kPghsxn = 300, kPgncont = 301, kPgndec = 302, kPgnlcltr = 303, kPgnlcrm = 304, kPgnrestart = 305,
        kPgnstarts = 306, kPgnucltr = 307, kPgnucrm = 308, kPgwsxn = 309, kPich = 310, kPichgoal = 311,
        kPicprop = 312, kPicscalex = 313, kPicscaley = 314, kPict = 315, kPicw = 316, kPicwgoal = 317,
        kPlain = 318, kPn = 319, kPnf = 320, kPngblip = 321, kPnhang = 322, kPnindent = 323,
        kPnlvl = 324, kPnlvlblt = 325, kPnprev = 326, kPnseclvl = 327, kPnstart = 328, kPntext = 329,
        kPntxta = 330, kPntxtb = 331, kPrintim = 332, kPrivate1 = 333, kQc = 334, kQj = 335,
        kQl = 336, kQr = 337, kRdblquote = 338, kRed = 339, kResult = 340, kRevtbl = 341,
        kRevtim = 342, kRi = 343, kRow = 344, kRquote = 345, kRxe = 346, kS = 347,
        kSa = 348, kSaauto = 349, kSaftnnalc = 350, kSaftnnar = 351, kSaftnnauc = 352, kSaftnnchi = 353,
        kSaftnnrlc = 354, kSaftnnruc = 355, kSaftnrestart = 356, kSaftnrstcont = 357, kSaftnstart = 358, kSb = 359,
        kSbasedon = 360, kSbauto = 361, kSbkcol = 362, kSbkeven = 363, kSbknone = 364, kSbkodd = 365,
        kSbkpage = 366, kScaps = 367, kSec = 368, kSect = 369, kSectd = 370, kSectfullsaved = 371,
        kSftnbj = 372, kSftnnalc = 373, kSftnnar = 374, kSftnnauc = 375, kSftnnchi = 376, kSftnnrlc = 377,
        kSftnnruc = 378, kSftnrestart = 379, kSftnrstcont = 380, kSftnrstpg = 381, kSftnstart = 382, kSftntj = 383,
        kShad = 384, kShading = 385, kShift = 386, kShp = 387, kShpbottom = 388, kShpbottompg = 389,
        kShpfhdr = 390, kShpinst = 391, kShpleft = 392, kShpleftpg = 393, kShppict = 394, kShpright = 395,
        kShprightpg = 396, kShprslt = 397, kShpsel = 398, kShptop = 399, kShptoppg = 400, kShptxt = 401,
        kShpwr = 402, kShpwrk = 403, kShpz = 404, kSl = 405, kSlmult = 406, kSn = 407,
        kSnext = 408, kSp = 409, kStloverrides = 410, kStrike = 411, kStriked = 412, kStylesheet = 413,
        kSub = 414, kSubject = 415, kSuper = 416, kSv = 417, kTab = 418, kTb = 419,
        kTblseltype = 420, kTc = 421, kTemplate = 422, kTitle = 423, kTitlepg = 424, kTldot = 425,
        kTlhyph = 426, kTlul = 427, kTqc = 428, kTqdec = 429, kTqr = 430, kTrbrdrb = 431,
        kTrbrdrh = 432, kTrbrdrl = 433, kTrbrdrr = 434, kTrbrdrt = 435, kTrbrdrv = 436, kTrcbpat = 437,
        kTrcfpat = 438, kTrftswidth = 439, kTrgaph = 440, kTrhdr = 441, kTrkeep = 442, kTrleft = 443,
        kTrowd = 444, kTrpaddb = 445, kTrpaddfb = 446, kTrpaddfl = 447, kTrpaddfr = 448, kTrpaddft = 449,
        kTrpaddl = 450, kTrpaddr = 451, kTrpaddt = 452, kTrqc = 453, kTrql = 454, kTrqr = 455,
        kTrrh = 456, kTrshdng = 457, kTrwwidth = 458, kTx = 459, kTxe = 460, kU = 461,
        kUc = 462, kUd = 463, kUl = 464, kUlc = 465, kUld = 466, kUldash = 467,
        kUldashd = 468, kUldashdd = 469, kUldb = 470, kUlhwave = 471, kUlldash = 472, kUlnone = 473,
        kUlth = 474, kUlthd = 475, kUlthdash = 476, kUlthdashd = 477, kUlthdashdd = 478, kUlthldash = 479,
        kUluldbwave = 480, kUlw = 481, kUlwave = 482, kUp = 483, kUpr = 484, kUseltbaln = 485,
        kVersion = 486, kViewscale = 487, kViewzk = 488, kWidctlpar = 489, kWidowctrl = 490, kWmetafile = 491,
        kWrttarg = 492, kWrttargrelto = 493, kWrttargtype = 494, kXe = 495, kYr = 496, kYxe = 497,
        kZoomtofitpage = 498,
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
}  // namespace files
