// The set of font faces the process can use, and matching a logical font against it.
//
// Two worlds: the headless one (no display, every test) sees a fixed private set built through
// its own fontconfig configuration (Liberation, DejaVu) plus the program's built-in "Quillora
// Box"; the system one (X11) sees the user's fontconfig set. Faces added with
// AddFontResourceW join either set. Family names are the legacy names (name ID 1) of the files,
// as Windows reports them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GdiText.h"
#include "platform/fonts/SfntReader.h"
#include "platform/fonts/SymbolMaps.h"

namespace platform::fonts {

enum class FontWorld { Headless, System };

// QUILLORA_BACKEND=headless|x11 decides, else DISPLAY; read once, on the first use.
FontWorld CurrentFontWorld();

// Where a face's bytes are: a file (and the face number in a collection), or memory that
// lives as long as the process (built-in resources).
struct FaceSource {
    std::string path;
    int index = 0;
    Bytes memory;
    bool operator==(const FaceSource& o) const {
        return path == o.path && index == o.index && memory.data() == o.memory.data();
    }
};

struct FaceInfo {
    FaceSource source;
    std::u16string family;    // legacy family name (name ID 1)
    std::u16string style;     // name ID 2
    std::u16string fullName;  // name ID 4
    int weight = 400;
    bool italic = false;
    bool fixedPitch = false;
    bool symbolEncoded = false;  // a (3,0) cmap and no Unicode one
    bool added = false;          // by AddFontResourceW
    std::uint8_t panose[10] = {};
    DWORD codePages[2] = {};
    DWORD unicodeRanges[4] = {};
};

// Reads the face records of one font file or memory image; empty when it is not a font.
std::vector<FaceInfo> ScanFaces(const FaceSource& source, Bytes bytes);

struct FontMatch {
    std::shared_ptr<const FaceInfo> face;  // never null once the set has a face
    std::u16string reportedFace;            // GetTextFaceW
    bool syntheticBold = false;
    bool syntheticItalic = false;
    SymbolMap symbolMap = SymbolMap::None;  // bytes go through this table into a Unicode face
};

// The first character set of a face: the lowest listed bit of ulCodePageRange1 that Windows
// names (0 → ANSI_CHARSET …), DEFAULT_CHARSET when none, SYMBOL_CHARSET for symbol faces.
BYTE FirstCharset(const FaceInfo& face);
// Whether a face covers a character set (DEFAULT_CHARSET: any) by its ulCodePageRange1 bits.
bool SupportsCharset(const FaceInfo& face, BYTE charset);
// LOGFONT pitch and family: FIXED_PITCH or VARIABLE_PITCH with the family from PANOSE.
BYTE PitchAndFamilyOf(const FaceInfo& face);

class FontSet {
public:
    static FontSet& Instance();

    FontMatch Match(const LOGFONTW& log);
    std::vector<std::shared_ptr<const FaceInfo>> Faces();
    // Faces of one family (case-insensitive), best-known styles first.
    std::vector<std::shared_ptr<const FaceInfo>> Family(std::u16string_view family);

    int AddFile(const std::string& path);  // faces added
    bool RemoveFile(const std::string& path);
    // Grows whenever the set changes; realised fonts of an older set are dropped.
    std::uint64_t Generation();

private:
    FontSet() = default;
    void EnsureLoaded();  // caller holds mutex_
    std::vector<std::shared_ptr<const FaceInfo>> FamilyLocked(std::u16string_view family) const;
    std::u16string SystemMatchFamily(const LOGFONTW& log, std::u16string_view face) const;

    std::mutex mutex_;
    bool loaded_ = false;
    std::vector<std::shared_ptr<const FaceInfo>> faces_;
    std::uint64_t generation_ = 1;
};

// The face that draws a character its own face lacks: the first face of fontconfig's list,
// sorted for the family, its generic kind (from pitchAndFamily), weight and slant, that maps the
// character. The headless world looks through its own set plus the Noto faces when installed;
// the system world through the user's set. Null when no face has it. Answers are kept.
std::shared_ptr<const FaceSource> FallbackFace(char32_t c, std::u16string_view family, BYTE pitchAndFamily, int weight,
                                               bool italic);

// The face a Windows character-set name stands for: "Arial Cyr", "Times New Roman CE" and the
// like without their set's suffix; other names as they are.
std::u16string WithoutCharsetSuffix(std::u16string_view face);
// Case-insensitive comparison of face names (ASCII letters; names of our sets are ASCII).
bool SameFaceName(std::u16string_view a, std::u16string_view b);
// lfFaceName up to its first zero (at most 32 units).
std::u16string FaceNameOf(const LOGFONTW& log);

}  // namespace platform::fonts
