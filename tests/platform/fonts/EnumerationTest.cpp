// Enumerating the headless font set, and adding a font file at run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FontFamilies.h"
#include "platform/GdiText.h"
#include "platform/Kernel.h"
#include "FontTesting.h"

using namespace font_testing;

namespace {

// The tests ask for fonts through the GDI enumeration, whose callback gathers one record per call
// in a vector, and compare the records with fixed expectations or with the direct family list.
// Those that need a font file write a renamed copy of the built-in box face to a temporary folder,
// add it, use it through a DC and remove it again. Added fonts join the set that later
// enumerations see, so each successful add is paired with a removal.
struct Seen {
    std::u16string face;
    std::u16string style;
    BYTE charset;
    BYTE pitchAndFamily;
    BYTE tmPitchAndFamily;
    DWORD type;
    UINT sizeEm;
};

// The plain structures are the first members of larger ones that the enumeration passes, so the
// casts reach the style name and the em size. The vector comes in through lParam, and returning 1
// keeps the walk going.
int Collect(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM lParam) {
    auto* seen = reinterpret_cast<std::vector<Seen>*>(lParam);
    const auto* elf = reinterpret_cast<const ENUMLOGFONTEXW*>(lf);
    const auto* ntm = reinterpret_cast<const NEWTEXTMETRICEXW*>(tm);
    seen->push_back({lf->lfFaceName, elf->elfStyle, lf->lfCharSet, lf->lfPitchAndFamily, tm->tmPitchAndFamily,
                     type, ntm->ntmTm.ntmSizeEM});
    return 1;
}

// An empty face asks for one entry per family, a given face for its styles. The call returns the
// callback's last value, and the check for 1 also holds when nothing matches and the callback
// never runs.
std::vector<Seen> Families(BYTE charset, const std::u16string& face = u"") {
    LOGFONTW log = MakeLogFont(face, 0, FW_DONTCARE, false, charset);
    std::vector<Seen> seen;
    EXPECT_EQ(EnumFontFamiliesExW(nullptr, &log, Collect, reinterpret_cast<LPARAM>(&seen), 0), 1);
    return seen;
}

// The comparison is exact, including case. The pointer leads into the vector passed in, so a
// result taken from a temporary list may only be compared with null.
const Seen* FindFace(const std::vector<Seen>& seen, const std::u16string& face) {
    auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.face == face; });
    return it == seen.end() ? nullptr : &*it;
}

TEST(FontEnumeration, OneEntryPerFamilyWithItsFirstCharset) {
    auto seen = Families(DEFAULT_CHARSET);
    const struct {
        const char16_t* face;
        BYTE charset;
        BYTE pitchAndFamily;
    } rows[] = {
        {u"Liberation Serif", ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN},
        {u"Liberation Sans", ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
        {u"Liberation Mono", ANSI_CHARSET, FIXED_PITCH | FF_MODERN},
        {u"DejaVu Sans", ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
        {u"Quillora Box", ANSI_CHARSET, FIXED_PITCH | FF_MODERN},
        {u"Symbol", SYMBOL_CHARSET, VARIABLE_PITCH | FF_DECORATIVE},
        {u"Wingdings", SYMBOL_CHARSET, VARIABLE_PITCH | FF_DECORATIVE},
        {u"Monotype Sorts", SYMBOL_CHARSET, VARIABLE_PITCH | FF_DECORATIVE},
    };
    for (const auto& row : rows) {
        const Seen* s = FindFace(seen, row.face);
        // Stops the test here, since the checks below read through the pointer.
        ASSERT_NE(s, nullptr) << std::string(row.face, row.face + std::char_traits<char16_t>::length(row.face));
        EXPECT_EQ(s->charset, row.charset);
        EXPECT_EQ(s->pitchAndFamily, row.pitchAndFamily);
        EXPECT_EQ(s->type, TRUETYPE_FONTTYPE);
        // The mask leaves out the pitch and family bits; both remaining bits must be set.
        EXPECT_EQ(s->tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE), TMPF_VECTOR | TMPF_TRUETYPE);
    }
    EXPECT_EQ(FindFace(seen, u"Liberation Serif")->sizeEm, 2048u);
    // Strictly rising names prove the order and the absence of duplicates at once.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(seen[i - 1].face, seen[i].face) << "sorted, each family once";
    for (const auto& s : seen)
        EXPECT_NE(s.face[0], u'@');
}

// The family list read from the face records alone gives the start-up font table what the
// enumeration's callbacks would, for every character set asked.
TEST(FontEnumeration, FamilyListMatchesTheEnumeration) {
    for (BYTE charset : {BYTE(DEFAULT_CHARSET), BYTE(ANSI_CHARSET), BYTE(SYMBOL_CHARSET), BYTE(RUSSIAN_CHARSET)}) {
        const auto seen = Families(charset);
        const auto listed = ListFontFamilies(charset);
        // Equal sizes are required before the loop uses one index for both lists, which must also
        // agree in order.
        ASSERT_EQ(listed.size(), seen.size()) << int(charset);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(listed[i].family, seen[i].face);
            EXPECT_EQ(listed[i].charset, seen[i].charset);
            EXPECT_EQ(listed[i].pitchAndFamily, seen[i].pitchAndFamily);
        }
    }
}

TEST(FontEnumeration, FaceNameListsItsStyles) {
    // The name is asked for in lower case and comes back in the font's own spelling, so the lookup
    // ignores case.
    auto seen = Families(DEFAULT_CHARSET, u"liberation serif");
    std::vector<std::u16string> styles;
    for (const auto& s : seen) {
        EXPECT_EQ(s.face, u"Liberation Serif");
        styles.push_back(s.style);
    }
    EXPECT_EQ(styles, (std::vector<std::u16string>{u"Regular", u"Bold", u"Italic", u"Bold Italic"}));
    EXPECT_TRUE(Families(DEFAULT_CHARSET, u"No Such Face").empty());
}

TEST(FontEnumeration, CharsetNarrowsTheFamilies) {
    auto cyrillic = Families(RUSSIAN_CHARSET);
    ASSERT_NE(FindFace(cyrillic, u"DejaVu Sans"), nullptr);
    // The entry carries the charset that was asked for, while the same family shows ANSI_CHARSET
    // when any charset will do.
    EXPECT_EQ(FindFace(cyrillic, u"DejaVu Sans")->charset, RUSSIAN_CHARSET);
    EXPECT_EQ(FindFace(cyrillic, u"Quillora Box"), nullptr);
    EXPECT_EQ(FindFace(cyrillic, u"Symbol"), nullptr);
}

TEST(FontEnumeration, CallbackStopsTheWalk) {
    int calls = 0;
    // The lambda captures nothing, so it converts to a plain callback pointer; the counter travels
    // through lParam instead.
    auto stop = [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lParam) -> int {
        ++*reinterpret_cast<int*>(lParam);
        return 0;
    };
    EXPECT_EQ(EnumFontsW(nullptr, nullptr, stop, reinterpret_cast<LPARAM>(&calls)), 0);
    EXPECT_EQ(calls, 1);
    // Without a callback the result is 0, the same as for a walk that was stopped.
    EXPECT_EQ(EnumFontsW(nullptr, nullptr, nullptr, 0), 0);
}

TEST(FontEnumeration, FontFilesWithFamilyAndStyle) {
    auto files = ListFontFiles();
    // Matches the end of the path, so the font folder does not matter, and the leading slash in
    // the names makes it match a whole file name. The size is tested first because the subtraction
    // would wrap around for a shorter path.
    auto find = [&](const std::string& name) -> const FontFileEntry* {
        for (const auto& f : files)
            if (f.file.size() >= name.size() && f.file.compare(f.file.size() - name.size(), name.size(), name) == 0)
                return &f;
        return nullptr;
    };
    const FontFileEntry* regular = find("/LiberationSerif-Regular.ttf");
    const FontFileEntry* boldItalic = find("/LiberationSerif-BoldItalic.ttf");
    ASSERT_TRUE(regular && boldItalic);
    EXPECT_EQ(regular->family, u"Liberation Serif");
    EXPECT_EQ(regular->weight, FW_NORMAL);
    EXPECT_FALSE(regular->italic);
    EXPECT_EQ(boldItalic->family, u"Liberation Serif");
    EXPECT_EQ(boldItalic->weight, FW_BOLD);
    EXPECT_TRUE(boldItalic->italic);
    for (const auto& f : files)
        EXPECT_NE(f.family, u"Quillora Box") << "built in, no file";
}

// The box face renamed "Quillora Pad" in its name table stands in for a portable font file.
std::string RenamedBoxFont() {
    HRSRC res = FindResourceA(nullptr, "QUILLORABOX", RT_RCDATA);
    EXPECT_NE(res, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, res)));
    // The length is passed explicitly because font data contains zero bytes.
    std::string bytes(data, SizeofResource(nullptr, res));
    // Names are stored as two bytes per letter, high byte first, so "Box" is six bytes starting
    // with a zero and needs its length given. The new name is just as long, which keeps every
    // offset in the font valid.
    const std::string from("\0B\0o\0x", 6), to("\0P\0a\0d", 6);
    // The search resumes at the replaced spot; it cannot match there again, so the loop moves on.
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at))
        bytes.replace(at, from.size(), to);
    return bytes;
}

TEST(FontEnumeration, AddedFontFilesJoinAndLeaveTheSet) {
    testing_support::TempFolder folder;
    std::string path = folder.Write("pad.ttf", RenamedBoxFont());
    // Widening byte by byte is enough for an ASCII path.
    std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(AddFontResourceW(wide.c_str()), 1);
    EXPECT_EQ(AddFontResourceW(wide.c_str()), 0) << "already there";
    {
        // The inner scope ends the DC and its font before the file is taken out of the set.
        FontDc f(u"Quillora Pad", -20);
        EXPECT_EQ(f.Face(), u"Quillora Pad");
        // Three characters of 20 each, which shows that the added face is in use and not a
        // fallback.
        EXPECT_EQ(f.Extent(u"abc").cx, 60);
        ASSERT_NE(FindFace(Families(DEFAULT_CHARSET), u"Quillora Pad"), nullptr);
    }
    EXPECT_TRUE(RemoveFontResourceW(wide.c_str()));
    EXPECT_FALSE(RemoveFontResourceW(wide.c_str()));
    FontDc gone(u"Quillora Pad", -20);
    EXPECT_EQ(gone.Face(), u"Liberation Sans");
    EXPECT_EQ(FindFace(Families(DEFAULT_CHARSET), u"Quillora Pad"), nullptr);

    std::string text = folder.Write("notes.ttf", "not a font at all");
    std::u16string wideText(text.begin(), text.end());
    // Clears the error first, so the code read below must have been set by this call.
    SetLastError(0);
    EXPECT_EQ(AddFontResourceW(wideText.c_str()), 0);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A file removed from disk after it was added: its fonts fall back to the default face.
TEST(FontEnumeration, VanishedFontFileFallsBack) {
    testing_support::TempFolder folder;
    std::string path = folder.Write("gone.ttf", RenamedBoxFont());
    std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(AddFontResourceW(wide.c_str()), 1);
    // The file goes after it was added, so the family is still known but its data can no longer be
    // read.
    std::filesystem::remove(path);
    {
        FontDc f(u"Quillora Pad", -20);
        EXPECT_EQ(f.Face(), u"Liberation Sans");
        EXPECT_GT(f.Extent(u"abc").cx, 0);
    }
    // Removal still succeeds, though the file itself no longer exists.
    EXPECT_TRUE(RemoveFontResourceW(wide.c_str()));
}

// Damaged font files never crash measuring or drawing: a face that cannot be read is refused
// when added, or measures and draws with what could be read.
TEST(FontEnumeration, DamagedFontFilesAreRefusedOrSurvived) {
    const std::string good = RenamedBoxFont();
    std::vector<std::pair<std::string, std::string>> damaged;
    // The cuts run from the 12-byte file header alone to a file that lacks just its last 8 bytes.
    for (std::size_t length : {std::size_t(12), std::size_t(100), std::size_t(700), good.size() / 2, good.size() - 8})
        damaged.emplace_back("cut at " + std::to_string(length), good.substr(0, length));
    // Starts behind the header and moves on by a ninth of the file. For 9000 bytes the blocks
    // start at 12, 1012 and so on up to 8012, nine in all; the first one overwrites three 16-byte
    // entries of the table directory.
    for (std::size_t at = 12; at < good.size(); at += good.size() / 9) {
        std::string bytes = good;
        for (std::size_t i = at; i < std::min(bytes.size(), at + 48); ++i)
            bytes[i] = '\xFF';
        damaged.emplace_back("0xFF at " + std::to_string(at), bytes);
    }
    testing_support::TempFolder folder;
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        // Each round reuses the same path, so the removal at the end is needed: a path that is
        // still added would be turned down as already there.
        std::string path = folder.Write("damaged.ttf", bytes);
        std::u16string wide(path.begin(), path.end());
        // A refused file has added nothing, so there is nothing to draw with or remove.
        if (AddFontResourceW(wide.c_str()) == 0)
            continue;
        // Goes through every family, since the damage may have changed the name the face goes by.
        for (const auto& s : Families(DEFAULT_CHARSET)) {
            FontDc f(MakeLogFont(s.face, -20), 40, 40);
            TextOutW(f.dc(), 0, 0, u"AVp\u00C9", 4);
            RECT r{0, 0, 40, 40};
            DrawTextW(f.dc(), u"&Ab c", -1, &r, DT_WORDBREAK);
            // One width for each of the codes 0 to 255, both ends included.
            int widths[256];
            EXPECT_TRUE(GetCharWidthA(f.dc(), 0, 255, widths));
            // This call and the two below pass no data buffer and their results are ignored: the
            // test only asks that they return.
            GetKerningPairsW(f.dc(), 0, nullptr);
            GLYPHMETRICS gm;
            GetGlyphOutlineW(f.dc(), u'A', GGO_METRICS, &gm, 0, nullptr, nullptr);
            GetFontUnicodeRanges(f.dc(), nullptr);
        }
        EXPECT_TRUE(RemoveFontResourceW(wide.c_str()));
    }
}

}  // namespace
