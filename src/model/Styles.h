// Named paragraph and character styles: a document's style list, the program-wide style manager
// with the built-in default styles, the formatting a style gives along its based-on chain, and
// style import between lists.
//
// A paragraph names its style by ParFormat attribute Style, text a character style by
// CharFormat slot CharStyle; both are indexes into the document's list, stable except through
// TStyleList::DeleteStyle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/FormatRecords.h"

class TStrings;

namespace model {

class TDoc;
class TStyleList;
struct TImportStylesInfo;

// Scratch state of format readers, writers and style dialogs; never copied with the style.
struct StyleWorkFields {
    std::int32_t counter = 0;
    std::int32_t index = 0;
    std::uint32_t flags = 0;
    std::string textId;
    std::string auxName1;
    std::string auxName2;
    std::u16string auxWideName;
    std::int32_t value = -1;
    std::uint8_t byteFlag = 0;
    CharFormat resolvedChar{};
    ParFormat resolvedPar{};
};

class TStyle {
public:
    explicit TStyle(TStyleList* owner);
    // A new style for another list with the values of style.
    static std::unique_ptr<TStyle> CreateCopy(TStyleList* owner, const TStyle& style);
    // Copies built-in id, based-on, next, names, hot key and both formats; not the owner, the
    // import id or the working fields.
    void Assign(const TStyle& style);

    bool IsHeading() const { return builtInId >= 1 && builtInId <= 9; }
    bool HasList() const;
    bool IsStandardBuiltIn() const { return builtInId >= 1 && builtInId <= 46 && builtInId != 28 && builtInId != 45; }
    std::u16string Describe(bool withBasedOn) const;

    TStyleList* owner;  // not owned
    std::int32_t importId = -1;
    std::int32_t builtInId = -1;
    std::u16string baseName;     // language-neutral; the English name of a built-in style
    std::u16string displayName;
    std::int32_t basedOn = -1;
    std::int32_t next = -1;
    std::int32_t hotKey = 0;
    // A character style; only a file writer adds such styles, for the time of a save.
    bool characterStyle = false;
    CharFormat format;           // mixed slots are not set by the style
    ParFormat parFormat;         // attribute Style holds the style's own index

    // The scratch fields, made on first use: a style that no reader or dialog works on does
    // without them, which counts in a document of many thousand styles.
    StyleWorkFields& Work();
    // Their values; the initial ones while none were made.
    const StyleWorkFields& Work() const;

private:
    std::unique_ptr<StyleWorkFields> work_;
};

class TStyleList {
public:
    explicit TStyleList(TDoc* document = nullptr) : document_(document) {}
    TStyleList(const TStyleList&) = delete;
    TStyleList& operator=(const TStyleList&) = delete;

    std::int32_t Count() const { return static_cast<std::int32_t>(styles_.size()); }
    TStyle& operator[](std::int32_t index) { return *styles_[index]; }
    const TStyle& operator[](std::int32_t index) const { return *styles_[index]; }
    TDoc* Document() const { return document_; }

    // Sets the style's attribute Style to its new index and appends it; returns the index.
    std::int32_t Add(std::unique_ptr<TStyle> style);
    // Replaces every style by a copy of other's (attribute Style copied as it is).
    void AssignFrom(const TStyleList& other);
    void DeleteStyle(std::int32_t index);
    // False when the user cancelled; the list is then unchanged.
    bool ImportStyles(TImportStylesInfo& info, bool ask);

    std::int32_t FindStyle(std::u16string_view name) const;
    std::int32_t FindByBaseName(std::u16string_view name) const;
    std::int32_t FindByDisplayName(std::u16string_view name) const;
    std::int32_t FindBuiltIn(std::int32_t id) const;
    // The last style whose import id is id, -1 when none. Indexed: styles appended since the
    // last look-up join the index then; whoever changes the import id of a style already in
    // the list calls ImportIdsChanged.
    std::int32_t FindByImportId(std::int32_t id) const;
    void ImportIdsChanged() const { indexedCount_ = -1; }
    // Styles based on index in list order; when recursive each one's own derived styles follow it.
    void CollectDerived(std::int32_t index, std::vector<std::int32_t>& out, bool recursive) const;

private:
    void CollectDerivedInto(std::int32_t index, std::vector<std::int32_t>& out, bool recursive,
                            std::vector<bool>& seen) const;

    TDoc* document_;  // not owned
    std::vector<std::unique_ptr<TStyle>> styles_;
    // Import id -> last index with it, over the first indexedCount_ styles (-1: to be rebuilt).
    mutable std::unordered_map<std::int32_t, std::int32_t> importIndex_;
    mutable std::int32_t indexedCount_ = 0;
};

struct TImportStylesInfo {
    std::uint8_t mode = 0;  // 1 replace styles of the same name, 0 only add missing ones
    const TStyleList* source = nullptr;  // not owned
    std::vector<std::int32_t> selected;  // source indexes
    std::vector<std::int32_t> added;     // destination indexes
    std::vector<std::int32_t> replaced;  // destination indexes
    // 1: only selected styles replace; 0: styles pulled in as based-on or next ones also do.
    std::uint8_t replaceOnlySelected = 0;
};

// The answers of the replace question of an import, in the order of its buttons; Cancel stands
// on a second row.
enum class StyleReplaceAnswer { Yes, No, NoToAll, YesToAll, Cancel };
inline constexpr const char* kStyleReplaceButtons[] = {"&Yes", "&No", "N&o to All", "Yes to &All", "Cancel"};

// What styles need from higher layers; each may be left empty.
struct StyleServices {
    // Shows the question (UTF-8) as a question box with kStyleReplaceButtons.
    std::function<StyleReplaceAnswer(const std::string& question)> askReplace;
    // The items describing a CharFormat and ParFormat in words.
    std::function<std::vector<std::u16string>(const CharFormat&, const ParFormat&)> describeFormatting;
    // The text of a hot-key code, empty when it has none.
    std::function<std::u16string(std::int32_t key)> keyCodeText;
    // First-line and left indent of a list level's paragraph format; false when unknown. A list
    // with a single level answers from level 0 whatever the level asked.
    std::function<bool(std::int32_t list, std::int32_t level, std::int32_t& first, std::int32_t& left)> listLevelIndents;
};
void SetStyleServices(StyleServices services);

namespace ResolveFlag {
enum : unsigned {
    StyleOnly = 1,     // start from all-mixed instead of the defaults
    KeepLanguage = 2,
    ListIndents = 4,   // first-line and left indent from the style's list level
};
}
// Either output may be null.
void ResolveStyleFormatting(const TStyle& style, CharFormat* cf, ParFormat* pf, unsigned flags);

// The style takes the formatting its based-on chain gives it (its own values first) as its own
// and is based on nothing; resolving it gives what it gave before.
void FlattenBasedOn(TStyle& style);
void CollectBasedOnChain(const TStyleList& list, std::int32_t index, std::vector<std::int32_t>& out);
std::int32_t FindStyleForListLevel(const TStyleList& list, std::int32_t listHandle, std::int32_t level);
void ListStyleNames(const TStyleList& list, TStrings& strings);
std::int32_t FindStyleByHotKey(const TStyleList& list, std::int32_t key);
bool IsStyleHotKeyUsed(const TStyleList& list, std::int32_t key);
// The French built-in name equal to name (case ignored), empty when none is.
std::u16string FindFrenchBuiltInName(std::u16string_view name);
// Matches every style's base name against the built-in names (what the manager does when not
// suspended).
void ResolveBuiltInStyleIds(TStyleList& list);

class TStyleManager {
public:
    // arialIndex: the document-font index of Arial, the font of the Normal style.
    explicit TStyleManager(std::int32_t arialIndex);
    ~TStyleManager();

    void ResolveBuiltInIds(TStyleList& list) const;
    // Gives a document the Normal style (and what it depends on) unless it has one.
    void AddDefaultStyles(TStyleList& list) const;

    const TStyleList& Defaults() const { return defaults_; }
    bool suspended = false;  // while set, built-in ids are not resolved

private:
    TStyleList defaults_;
};

// The program-wide style manager, set by start-up.
extern TStyleManager* StyleManager;

}  // namespace model
