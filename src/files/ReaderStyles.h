// Style tables as readers deliver them: file numbers turned into indexes, based-on links made
// sound, and the "opposite of the based-on style" values of toggled attributes resolved.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/OpenContext.h"

namespace files {

// The value a file gives for "the opposite of the based-on style".
inline constexpr std::int32_t kToggleOpposite = 129;
inline constexpr std::int32_t kParToggleOpposite = 127;

// 129 gives 127, every other value itself.
std::int32_t MapToggleValue(std::int32_t value);
// The "opposite" toggles of a format with no based-on style: the opposite of the base's value.
void ResolveOppositeToggles(model::CharFormat& format, const model::CharFormat& base);
// Next-style numbers become indexes; each style's paragraph format names its own index.
void RemapStyleNumbers(OpenContext& context);
// The names of a style list, base and display names both, for the question "does some style
// have this name" (TStyleList::FindStyle(name) >= 0) asked once a style. Names of printable
// ASCII characters equal each other exactly when they do ignoring case, which a hash set
// answers; other names are kept in the order the locale compares names, and meet the ASCII
// ones in that order only once such a name is asked for.
class StyleNames {
public:
    explicit StyleNames(const model::TStyleList& styles);
    bool Contains(const std::u16string& name);
    void Add(const model::TStyle& style);

private:
    struct Less {
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };
    void AddName(const std::u16string& name);
    std::unordered_set<std::string> asciiLowered_;
    std::vector<std::u16string> asciiNames_;
    std::set<std::u16string, Less> otherNames_;
    std::unique_ptr<std::set<std::u16string, Less>> asciiInOrder_;  // made on first need
};

// A package's styles part that could not be read: the document opens with the program's
// styles, and the context notes why the file's own were left out (a limit, else damage).
void NoteStylesLeftOut(OpenContext& context);

// The most styles a read document keeps of its file's style sheet, all kinds together (and, on
// their own, of a package's automatic styles). No real document comes near it (real documents
// hold a few thousand at most), and it bounds what a hostile file can make of a style sheet the
// archive limits admit. Tests lower it.
extern std::int32_t MaxFileStyles;
// Whether the file's next style (or automatic style) may be read; past MaxFileStyles it is left
// out, and the context notes once that styles were.
bool TakeFileStyle(OpenContext& context, bool automatic = false);

// The longest based-on chain a read document keeps: a style deeper than this is cut loose with
// the formatting its chain gave it.
inline constexpr std::int32_t kMaxBasedOnDepth = 64;
// The indexes of the list with every style after its based-on style (roots in list order, then
// breadth first); styles on a based-on loop, or below one, come last, in list order.
std::vector<std::int32_t> BasedOnOrder(const model::TStyleList& styles);
// Every style's character format takes, in the slots it leaves unset, the first value its
// based-on chain sets (a loop ends the chain).
void FillCharFormatsAlongChains(model::TStyleList& styles);
// Resolves the toggles of every style of the document, each after its based-on style.
void ResolveStyleToggles(OpenContext& context);
// Self-references and loops in the based-on links are broken, every style's toggles are
// resolved, and chains deeper than kMaxBasedOnDepth are cut (the context notes it). Linear in
// the number of styles for a list without loops.
void NormalizeStyleGraph(OpenContext& context);

}  // namespace files
