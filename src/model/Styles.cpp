/*
 * Keeps lists of styles that refer to one another by index (based-on and next), works out the
 * formatting a style yields along its based-on chain, and copies styles between lists. Because
 * links are plain indexes, deletion has to shift them and import has to translate them from source
 * to destination positions. Import matches styles by base name; afterwards built-in ids are
 * derived from those names. The style manager fills a default list once and uses it as an import
 * source. Calls to higher layers go through one shared set of functions, each tested for being
 * empty before use.
 */
#include "model/Styles.h"

#include <algorithm>
#include <unordered_map>

#include "framework/Format.h"
#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/base/Consts.h"
#include "platform/ServicePorts.h"

namespace model {

TStyleManager* StyleManager = nullptr;

namespace {

// Constructed on first use, so a call made while other globals are still being initialised finds a
// valid, empty set.
StyleServices& StylesServices() {
    static StyleServices services;
    return services;
}

// A view need not end in a null character, hence the copies before c_str(). A name with an
// embedded null is compared only up to it.
bool StylesSameName(std::u16string_view a, std::u16string_view b) {
    return CompareLocaleIgnoreCaseW(std::u16string(a).c_str(), std::u16string(b).c_str()) == 0;
}

bool Contains(const std::vector<std::int32_t>& list, std::int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// IsSet comes first so that the mixed marker cannot pass for a negative indent, whatever its
// number.
bool IsHanging(std::int32_t first) {
    return IsSet(first) && first < 0;
}

// Appends base, its based-on style and so on; stops at -1, an index out of range or one seen
// before (damaged files can hold cycles). self is the index the chain starts from, if any.
void AppendBasedOnChain(const TStyleList& list, std::int32_t base, std::int32_t self, std::vector<std::int32_t>& out) {
    // A chain that ends is walked as it stands; only a walk longer than the list (a loop) is
    // done again with a record of the styles seen.
    const std::size_t start = out.size();
    std::int32_t steps = 0;
    for (std::int32_t at = base; at >= 0 && at < list.Count() && at != self; at = list[at].basedOn) {
        // A walk without repeats visits at most Count() styles, so one step more proves a loop.
        // With 3 styles the fourth step breaks out with steps at 4, which fails the test below and
        // leads to the second walk.
        if (++steps > list.Count())
            break;
        out.push_back(at);
    }
    if (steps <= list.Count())
        return;
    // Drops what the first walk appended but keeps the entries the caller already had in out.
    out.resize(start);
    std::vector<bool> seen(list.Count(), false);
    if (self >= 0 && self < list.Count()) seen[self] = true;
    for (; base >= 0 && base < list.Count() && !seen[base]; base = list[base].basedOn) {
        seen[base] = true;
        out.push_back(base);
    }
}

// Merges a style's paragraph format into the accumulated one. A hanging paragraph's stored left
// indent includes the hanging amount, so changing only one of the two indents keeps the visible
// left edge of the body lines where the style puts it.
void MergeStyleParFormat(ParFormat& acc, const ParFormat& style) {
    const std::int32_t sFirst = GetParFormatAttr(style, ParAttr::FirstIndent);
    const std::int32_t sLeft = GetParFormatAttr(style, ParAttr::LeftIndent);
    std::int32_t aFirst = GetParFormatAttr(acc, ParAttr::FirstIndent);
    std::int32_t aLeft = GetParFormatAttr(acc, ParAttr::LeftIndent);
    // With both indents from the style, or none accumulated yet, there is nothing to reconcile:
    // the pair is taken as stored, unset values included.
    if ((IsSet(sFirst) && IsSet(sLeft)) || (!IsSet(aFirst) && !IsSet(aLeft))) {
        aFirst = sFirst;
        aLeft = sLeft;
    } else if (!IsSet(sFirst)) {
        // The style gives only the left indent. With an accumulated first line of -240, a style's
        // left of 720 is stored as 960, so the hanging amount is in it again.
        if (IsSet(sLeft)) aLeft = IsHanging(aFirst) ? sLeft - aFirst : sLeft;
    } else {
        // The style gives only the first-line indent: take the old hanging amount out of the left
        // indent, then put the new one in. Left 960 with first -240 becomes 720, and a new first
        // of -360 makes it 1080. An unset left stays unset.
        if (IsSet(aLeft) && IsHanging(aFirst)) aLeft += aFirst;
        aFirst = sFirst;
        if (IsSet(aLeft) && IsHanging(aFirst)) aLeft -= aFirst;
    }
    SetParFormatAttr(acc, ParAttr::FirstIndent, aFirst);
    SetParFormatAttr(acc, ParAttr::LeftIndent, aLeft);
    // The loop has to start past the two indents, or it would overwrite the adjusted values with
    // the style's raw ones.
    for (int n = ParAttr::LineSpacing; n < ParAttr::Count; ++n)
        if (!IsParFormatAttrMixed(style, n)) CopyParFormatAttr(acc, n, style);
}

}  // namespace

// Replaces the whole set: a member left empty in the argument also clears one installed earlier.
void SetStyleServices(StyleServices services) {
    StylesServices() = std::move(services);
}
// listLevelIndents is not part of this condition; without it ResolveStyleFormatting keeps the
// indents of the based-on chain.
QUILLORA_SERVICE_PORT(SetStyleServices, StylesServices().askReplace && StylesServices().describeFormatting &&
                                              StylesServices().keyCodeText);

// ---------------------------------------------------------------------------------------------
// TStyle

TStyle::TStyle(TStyleList* owner) : owner(owner), format(AllMixedCharFormat()), parFormat(AllMixedParFormat()) {
    // Zero states that the style has no list, where the mixed value would leave it open. HasList
    // answers false for both.
    SetParFormatAttr(parFormat, ParAttr::List, 0);
}

std::unique_ptr<TStyle> TStyle::CreateCopy(TStyleList* owner, const TStyle& style) {
    auto copy = std::make_unique<TStyle>(owner);
    copy->Assign(style);
    return copy;
}

void TStyle::Assign(const TStyle& style) {
    builtInId = style.builtInId;
    basedOn = style.basedOn;
    next = style.next;
    baseName = style.baseName;
    displayName = style.displayName;
    hotKey = style.hotKey;
    format = style.format;
    // Attribute Style comes along with the source's index. A caller that puts the style at another
    // index has to set it again, as Add and the replacing branch of the import do.
    parFormat = style.parFormat;
}

StyleWorkFields& TStyle::Work() {
    if (!work_)
        work_ = std::make_unique<StyleWorkFields>();
    return *work_;
}

const StyleWorkFields& TStyle::Work() const {
    static const StyleWorkFields kNone;
    return work_ ? *work_ : kNone;
}

bool TStyle::HasList() const {
    const std::int32_t list = GetParFormatAttr(parFormat, ParAttr::List);
    return list != 0 && IsSet(list);
}

// Joins the items with semicolons behind the base style's name, then puts the hot key on a line of
// its own. Base "Normal" with items "Bold" and "Centered" gives "Normal + Bold; Centered"; without
// items the base name stands alone.
std::u16string TStyle::Describe(bool withBasedOn) const {
    const StyleServices& services = StylesServices();
    const bool hasBase = withBasedOn && owner && basedOn >= 0 && basedOn < owner->Count();
    std::u16string text;
    if (services.describeFormatting) {
        CharFormat cf = format;
        // With no base to name, font and size would go unmentioned when the style leaves them
        // open, so the defaults that apply are described instead.
        if (withBasedOn && !hasBase) {
            for (int slot : {int(CharSlot::Font), int(CharSlot::Size)})
                if (!IsSet(cf[slot])) cf[slot] = DefaultCharFormat()[slot];
        }
        for (std::u16string item : services.describeFormatting(cf, parFormat)) {
            // No-break spaces hold an item together, so a wrapped description breaks between items
            // only.
            std::replace(item.begin(), item.end(), u' ', u'\u00A0');
            if (!text.empty()) text += u"; ";
            text += item;
        }
    }
    if (hasBase) text = text.empty() ? (*owner)[basedOn].displayName : (*owner)[basedOn].displayName + u" + " + text;
    if (hotKey != 0 && services.keyCodeText) {
        std::u16string key = services.keyCodeText(hotKey);
        if (!key.empty()) {
            if (!text.empty()) text += u"\r\n";
            text += Utf8ToWide(FormatWideText("Hot key: %s", key));
        }
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// TStyleList

std::int32_t TStyleList::Add(std::unique_ptr<TStyle> style) {
    const std::int32_t index = Count();
    SetParFormatAttr(style->parFormat, ParAttr::Style, index);
    style->owner = this;
    // The import index is left alone here: FindByImportId takes in appended styles at its next
    // call.
    styles_.push_back(std::move(style));
    return index;
}

void TStyleList::AssignFrom(const TStyleList& other) {
    // Copying a list onto itself would clear the source before reading it.
    if (&other == this) return;
    // The copies start with import id -1, so entries for the former styles must not survive.
    // References to the former styles end here as well.
    indexedCount_ = -1;
    styles_.clear();
    for (const auto& style : other.styles_) styles_.push_back(TStyle::CreateCopy(this, *style));
}

// Removes a style and repairs the links of the others. An index out of range is ignored. Only this
// list is renumbered; style indexes held by paragraphs and text are not touched here.
void TStyleList::DeleteStyle(std::int32_t index) {
    if (index < 0 || index >= Count()) return;
    indexedCount_ = -1;
    std::int32_t parentOfDeleted = styles_[index]->basedOn;
    // A style based on itself has no real parent to hand on to its children.
    if (parentOfDeleted == index) parentOfDeleted = -1;
    for (std::int32_t i = 0; i < Count(); ++i) {
        if (i == index) continue;
        TStyle& style = *styles_[i];
        // Children of the deleted style move up to its parent, then indexes above the gap drop by
        // one. Deleting 3, which is based on 1, turns a base of 3 into 1 and a base of 5 into 4.
        std::int32_t base = style.basedOn == index ? parentOfDeleted : style.basedOn;
        style.basedOn = base > index ? base - 1 : base;
        // A style that was followed by the deleted one is now followed by style 0. If style 0
        // itself goes, the style follows itself, under the index it has after the removal.
        if (style.next == index)
            style.next = index == 0 ? (i > index ? i - 1 : i) : 0;
        else if (style.next > index)
            --style.next;
    }
    styles_.erase(styles_.begin() + index);
    // ResolveStyleFormatting uses attribute Style as the start of the chain, so it must match the
    // new positions.
    for (std::int32_t i = 0; i < Count(); ++i) SetParFormatAttr(styles_[i]->parFormat, ParAttr::Style, i);
}

// Searches from the end, so among equal names the last style wins.
std::int32_t TStyleList::FindByBaseName(std::u16string_view name) const {
    for (std::int32_t i = Count() - 1; i >= 0; --i)
        if (StylesSameName(styles_[i]->baseName, name)) return i;
    return -1;
}

std::int32_t TStyleList::FindByDisplayName(std::u16string_view name) const {
    for (std::int32_t i = Count() - 1; i >= 0; --i)
        if (StylesSameName(styles_[i]->displayName, name)) return i;
    return -1;
}

// A base name match anywhere in the list takes precedence over a display name match.
std::int32_t TStyleList::FindStyle(std::u16string_view name) const {
    std::int32_t index = FindByBaseName(name);
    return index != -1 ? index : FindByDisplayName(name);
}

// Although const, this updates the cached index, so concurrent calls on one list need outside
// locking. A hit is checked against the style and a stale one forces a rebuild; a miss is not
// checked, which is why changed ids have to be announced through ImportIdsChanged.
std::int32_t TStyleList::FindByImportId(std::int32_t id) const {
    for (int pass = 0; pass < 2; ++pass) {
        // A count above Count() means the list has shrunk, so stored positions may be out of
        // range.
        if (indexedCount_ < 0 || indexedCount_ > Count()) {
            importIndex_.clear();
            indexedCount_ = 0;
        }
        // Later styles overwrite earlier ones with the same id, which makes the last one win.
        for (; indexedCount_ < Count(); ++indexedCount_)
            importIndex_[styles_[indexedCount_]->importId] = indexedCount_;
        const auto found = importIndex_.find(id);
        if (found == importIndex_.end())
            return -1;
        if (styles_[found->second]->importId == id)
            return found->second;
        // The second pass rebuilds from scratch and then either finds a matching style or returns
        // -1.
        indexedCount_ = -1;  // an import id changed behind the index
    }
    return -1;
}

std::int32_t TStyleList::FindBuiltIn(std::int32_t id) const {
    for (std::int32_t i = Count() - 1; i >= 0; --i)
        if (styles_[i]->builtInId == id) return i;
    return -1;
}

// Appends to out without clearing it. With 1 and 3 based on 0, and 2 based on 1, index 0 gives 1,
// 2, 3 when recursive and 1, 3 otherwise. Index -1 starts from the styles based on nothing.
void TStyleList::CollectDerived(std::int32_t index, std::vector<std::int32_t>& out, bool recursive) const {
    std::vector<bool> seen(styles_.size(), false);
    // The starting style counts as seen, so a loop back to it does not list it as its own
    // descendant.
    if (index >= 0 && index < Count()) seen[index] = true;
    CollectDerivedInto(index, out, recursive, seen);
}

// seen guards against based-on cycles, which damaged files can hold.
void TStyleList::CollectDerivedInto(std::int32_t index, std::vector<std::int32_t>& out, bool recursive,
                                    std::vector<bool>& seen) const {
    for (std::int32_t i = 0; i < Count(); ++i) {
        if (styles_[i]->basedOn != index || seen[i]) continue;
        seen[i] = true;
        out.push_back(i);
        if (recursive) CollectDerivedInto(i, out, recursive, seen);
    }
}

// ---------------------------------------------------------------------------------------------
// Import

namespace {

// Carries out one import into work_. Import settles one source style and returns its destination
// index; MapLinks calls it again for the based-on and next styles, so these are pulled in even
// when not selected. Marking a style as handled before following its links is what ends the
// recursion when styles refer to each other in a circle.
class StyleImport {
public:
    StyleImport(TImportStylesInfo& info, TStyleList& work, bool ask)
        : info_(info), work_(work), pending_(info.selected), asking_(ask) {}

    bool Run() {
        while (!pending_.empty() && !cancelled_) Import(pending_.front());
        return !cancelled_;
    }

private:
    std::int32_t Import(std::int32_t p) {
        // Erased before the range check, so a bad index also leaves the queue and Run comes to an
        // end. Duplicates in the selection go at the same time.
        std::erase(pending_, p);
        const TStyleList& source = *info_.source;
        if (p < 0 || p >= source.Count()) return -1;
        const TStyle& from = source[p];
        const std::int32_t found = work_.FindByBaseName(from.baseName);
        if (found == -1) {
            const std::int32_t dest = work_.Count();
            // Recorded before MapLinks: a style whose next is itself is then found by name and
            // returned instead of being replaced.
            handled_.push_back(dest);
            work_.Add(TStyle::CreateCopy(&work_, from));
            info_.added.push_back(dest);
            // The reference stays valid while the recursion adds styles, because the list holds
            // pointers and growth does not move the styles.
            MapLinks(work_[dest]);
            return dest;
        }
        // The existing style is kept, but its index is still returned so that links to it can be
        // mapped.
        if (Contains(handled_, found) || info_.mode != 1 || noToAll_) return found;
        if (!Contains(info_.selected, p) && info_.replaceOnlySelected) return found;
        // Marked before the question, so a style is asked about once whatever the answer.
        handled_.push_back(found);
        if (asking_) {
            const auto& ask = StylesServices().askReplace;
            const std::string question = FormatWideText(
                "Replace style \"%s\" in destination style list with corresponding style from source style list?",
                from.displayName);
            // Without a question function the answer counts as Yes.
            switch (ask ? ask(question) : StyleReplaceAnswer::Yes) {
            case StyleReplaceAnswer::Cancel:
                cancelled_ = true;
                return found;
            case StyleReplaceAnswer::No:
                return found;
            case StyleReplaceAnswer::NoToAll:
                // Ends replacing only; missing styles are still added, since that branch comes
                // before this flag is tested.
                noToAll_ = true;
                asking_ = false;
                return found;
            case StyleReplaceAnswer::YesToAll:
                asking_ = false;
                break;
            case StyleReplaceAnswer::Yes:
                break;
            }
        }
        TStyle& style = work_[found];
        style.Assign(from);
        // Assign brought the source's index along.
        SetParFormatAttr(style.parFormat, ParAttr::Style, found);
        info_.replaced.push_back(found);
        MapLinks(style);
        return found;
    }

    // The copied based-on and next are source indexes; they become destination ones.
    void MapLinks(TStyle& style) {
        // An index outside the source comes back as -1, so the link is dropped. After a cancel,
        // next keeps its source index; the caller then discards the whole working copy.
        if (style.basedOn != -1) style.basedOn = Import(style.basedOn);
        if (!cancelled_ && style.next != -1) style.next = Import(style.next);
    }

    TImportStylesInfo& info_;
    TStyleList& work_;
    // Source indexes still to visit; one reached earlier through a link is erased and not visited
    // again.
    std::vector<std::int32_t> pending_;
    // Destination indexes that were added or already decided on.
    std::vector<std::int32_t> handled_;
    bool asking_;
    bool noToAll_ = false;
    bool cancelled_ = false;
};

}  // namespace

// Without a source it succeeds and changes nothing but the two result lists. After a cancel these
// may still hold entries, so they count only when the result is true.
bool TStyleList::ImportStyles(TImportStylesInfo& info, bool ask) {
    info.added.clear();
    info.replaced.clear();
    if (!info.source) return true;
    if (info.mode == 1 && ask) {
        // The user may cancel halfway: the import works on a copy, taken over once it is done.
        TStyleList work(document_);
        work.AssignFrom(*this);
        if (!StyleImport(info, work, ask).Run()) return false;
        // Existing styles are overwritten in place, which keeps their addresses, import ids and
        // working fields. New ones land at the same indexes as in the copy, so info.added holds
        // for this list too.
        for (std::int32_t i = 0; i < work.Count(); ++i) {
            if (i < Count())
                styles_[i]->Assign(work[i]);
            else
                Add(TStyle::CreateCopy(this, work[i]));
        }
    } else {
        // Only the replace question can cancel: without it the styles go straight into this
        // list, which a document read from a file may hold hundreds of thousands of.
        StyleImport(info, *this, ask).Run();
    }
    // The manager's route honours its suspended flag; without a manager the ids are resolved at
    // once.
    if (StyleManager)
        StyleManager->ResolveBuiltInIds(*this);
    else
        ResolveBuiltInStyleIds(*this);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Resolving and look-ups

void ResolveStyleFormatting(const TStyle& style, CharFormat* cf, ParFormat* pf, unsigned flags) {
    // The chain from the style up to its farthest ancestor; a repeated index ends it.
    std::vector<const TStyle*> chain{&style};
    if (style.owner) {
        std::vector<std::int32_t> indexes;
        // Attribute Style serves as the style's own index, so a loop leading back to it ends
        // there.
        AppendBasedOnChain(*style.owner, style.basedOn, GetParFormatAttr(style.parFormat, ParAttr::Style), indexes);
        for (std::int32_t i : indexes) chain.push_back(&(*style.owner)[i]);
    }

    const bool styleOnly = flags & ResolveFlag::StyleOnly;
    CharFormat c = styleOnly ? AllMixedCharFormat() : DefaultCharFormat();
    ParFormat p = styleOnly ? AllMixedParFormat() : DefaultParFormat();
    if (!styleOnly) {
        SetParFormatAttr(p, ParAttr::WidowControl, 0);
        SetParFormatAttr(p, ParAttr::InTable, kMixed);
        SetParFormatAttr(p, ParAttr::Collapsed, kMixed);
    }
    // Farthest ancestor first, so nearer styles override and the style's own values win.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (int slot = 0; slot < CharSlot::Count; ++slot)
            if (IsSet((*it)->format[slot])) c[slot] = (*it)->format[slot];
        MergeStyleParFormat(p, (*it)->parFormat);
    }
    // Outline level and list are not inherited: a style based on a heading does not become a
    // heading, nor a member of its base's list. This has to follow the merge, which may have left
    // an ancestor's values.
    CopyParFormatAttr(p, ParAttr::OutlineLevel, style.parFormat);
    CopyParFormatAttr(p, ParAttr::List, style.parFormat);
    if (!(flags & ResolveFlag::KeepLanguage)) c[CharSlot::Language] = kMixed;

    const bool hasList = style.HasList();
    // The list is the style's own but the level may be inherited. When the service returns false,
    // the merged indents stay.
    if ((flags & ResolveFlag::ListIndents) && hasList && pf && StylesServices().listLevelIndents) {
        std::int32_t first = 0, left = 0;
        if (StylesServices().listLevelIndents(GetParFormatAttr(style.parFormat, ParAttr::List),
                                        GetParFormatAttr(p, ParAttr::ListLevel), first, left)) {
            SetParFormatAttr(p, ParAttr::FirstIndent, first);
            SetParFormatAttr(p, ParAttr::LeftIndent, left);
        }
    }
    if (styleOnly) {
        if (!hasList) SetParFormatAttr(p, ParAttr::ListLevel, kMixed);
    } else {
        // Headings use levels 0 to 8, so 9 stands for no heading.
        if (IsParFormatAttrMixed(p, ParAttr::OutlineLevel)) SetParFormatAttr(p, ParAttr::OutlineLevel, 9);
        if (!hasList) SetParFormatAttr(p, ParAttr::ListLevel, 0);
    }
    // Written last because the outputs may be the style's own formats, as in FlattenBasedOn;
    // writing earlier would change the input while it is read.
    if (cf) *cf = c;
    if (pf) *pf = p;
}

// Starting from all-mixed leaves open what no style in the chain sets. The based-on link is cut
// only after resolving, which needs it.
void FlattenBasedOn(TStyle& style) {
    ResolveStyleFormatting(style, &style.format, &style.parFormat, ResolveFlag::StyleOnly | ResolveFlag::KeepLanguage);
    style.basedOn = -1;
}

// Appends the ancestors, nearest first and without index itself. An index out of range appends
// nothing.
void CollectBasedOnChain(const TStyleList& list, std::int32_t index, std::vector<std::int32_t>& out) {
    if (index >= 0 && index < list.Count()) AppendBasedOnChain(list, list[index].basedOn, index, out);
}

// Compares the styles' own values, not inherited ones, and unlike the name searches returns the
// first match.
std::int32_t FindStyleForListLevel(const TStyleList& list, std::int32_t listHandle, std::int32_t level) {
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const ParFormat& pf = list[i].parFormat;
        if (GetParFormatAttr(pf, ParAttr::List) == listHandle && GetParFormatAttr(pf, ParAttr::ListLevel) == level)
            return i;
    }
    return -1;
}

void ListStyleNames(const TStyleList& list, TStrings& strings) {
    TStringsUpdate update(strings);
    strings.Clear();
    // The object slot carries the style index as a number, not a real pointer; it must not be
    // dereferenced.
    for (std::int32_t i = 0; i < list.Count(); ++i)
        strings.AddObjectWide(list[i].displayName, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
}

// Key 0 matches styles without a hot key, so callers rule it out first, as IsStyleHotKeyUsed does.
std::int32_t FindStyleByHotKey(const TStyleList& list, std::int32_t key) {
    for (std::int32_t i = list.Count() - 1; i >= 0; --i)
        if (list[i].hotKey == key) return i;
    return -1;
}

bool IsStyleHotKeyUsed(const TStyleList& list, std::int32_t key) {
    return key != 0 && FindStyleByHotKey(list, key) != -1;
}

std::u16string FindFrenchBuiltInName(std::u16string_view name) {
    // The table is in UTF-8, so byte lengths are compared to skip most conversions. An accented
    // capital such as É takes two bytes, like é, so case does not upset the test.
    const std::size_t length = WideToUtf8(name).size();
    for (int id = 0; id < kBuiltInStyleCount; ++id) {
        std::string_view french = BuiltInStyleName(id, true);
        if (french.size() != length) continue;
        std::u16string wide = Utf8ToWide(french);
        if (StylesSameName(wide, name)) return wide;
    }
    return {};
}

namespace {

// The built-in id of a name, -1 for none. The built-in names are plain ASCII: a name of printable
// ASCII characters equals one of them exactly when it does ignoring case, which a table answers;
// any other name is compared as the locale compares names.
int BuiltInIdOfName(std::u16string_view name) {
    static const std::unordered_map<std::string, int> lowered = [] {
        std::unordered_map<std::string, int> table;
        // Runs downwards so that of two equal names the lowest id stays, as in the upward search
        // at the end of the function.
        for (int id = kBuiltInStyleCount - 1; id >= 0; --id) {
            std::string key(BuiltInStyleName(id));
            for (char& c : key)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            table[key] = id;
        }
        return table;
    }();
    std::string key;
    key.reserve(name.size());
    for (const char16_t c : name) {
        if (c < 0x20 || c > 0x7E) {
            key.clear();
            break;
        }
        key += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    // An empty key from a non-empty name means a character outside printable ASCII was met, which
    // calls for the locale comparison.
    if (!key.empty() || name.empty()) {
        const auto found = lowered.find(key);
        return found != lowered.end() ? found->second : -1;
    }
    for (int id = 0; id < kBuiltInStyleCount; ++id)
        if (StylesSameName(name, Utf8ToWide(BuiltInStyleName(id))))
            return id;
    return -1;
}

}  // namespace

// Overwrites the display name of each style with its base name, built-in or not, so a display name
// set before this call is lost.
void ResolveBuiltInStyleIds(TStyleList& list) {
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        TStyle& style = list[i];
        // The interface shows the English names, so one table serves both comparisons.
        style.builtInId = BuiltInIdOfName(style.baseName);
        if (style.builtInId == -1) {
            style.displayName = style.baseName;
            continue;
        }
        // Takes over the table's spelling, so a name that differed only in case becomes uniform.
        style.baseName = Utf8ToWide(BuiltInStyleName(style.builtInId));
        style.displayName = style.baseName;
        // Heading ids run from 1 and outline levels from 0: id 3 gets level 2.
        if (style.IsHeading()) SetParFormatAttr(style.parFormat, ParAttr::OutlineLevel, style.builtInId - 1);
    }
}

// ---------------------------------------------------------------------------------------------
// The style manager

namespace {

void SetPar(TStyle& style, std::initializer_list<std::pair<int, std::int32_t>> values) {
    for (auto [attr, value] : values) SetParFormatAttr(style.parFormat, attr, value);
}

}  // namespace

// Builds the default list. Normal has to come first, because the others refer to it as index 0 and
// AddDefaultStyles selects it by that index.
TStyleManager::TStyleManager(std::int32_t arialIndex) {
    auto add = [&](std::u16string name, std::int32_t basedOn, std::int32_t next) -> TStyle& {
        auto style = std::make_unique<TStyle>(&defaults_);
        style->baseName = std::move(name);
        style->basedOn = basedOn;
        // -2 stands for the style itself: Count() before adding is the index it will get. -1 means
        // no next style.
        style->next = next == -2 ? defaults_.Count() : next;
        return defaults_[defaults_.Add(std::move(style))];
    };
    auto numbered = [](const char16_t* prefix, int n) { return prefix + Utf8ToWide(std::to_string(n)); };

    TStyle& normal = add(u"Normal", -1, 0);
    normal.format[CharSlot::Font] = arialIndex;
    normal.format[CharSlot::Size] = 20;
    for (int n = 1; n <= 9; ++n)
        SetPar(add(numbered(u"Heading ", n), 0, 0), {{ParAttr::OutlineLevel, n - 1}, {ParAttr::ListLevel, n - 1}});
    add(u"Header", 0, -2);
    add(u"Footer", 0, -2);
    TStyle& tocTitle = add(u"TOC Title", -1, -1);
    tocTitle.format[CharSlot::Size] = 24;
    tocTitle.format[CharSlot::Bold] = 1;
    SetPar(tocTitle, {{ParAttr::Alignment, 1}, {ParAttr::KeepWithNext, 1}, {ParAttr::SpaceBefore, 120}});
    // TOC 1 starts at 0 and TOC 3 at 480.
    for (int n = 1; n <= 9; ++n) SetPar(add(numbered(u"TOC ", n), -1, -1), {{ParAttr::LeftIndent, (n - 1) * 240}});
    // Index 1 gets left 480 with a hanging 240, so its first line starts at 240; each further
    // level moves both by 240.
    for (int n = 1; n <= 9; ++n)
        SetPar(add(numbered(u"Index ", n), 0, -2),
               {{ParAttr::LeftIndent, (n + 1) * 240}, {ParAttr::FirstIndent, -240}, {ParAttr::WidowControl, 1}});
    TStyle& indexHeading = add(u"Index Heading", 0, -2);
    indexHeading.format[CharSlot::Bold] = 1;
    SetPar(indexHeading,
           {{ParAttr::Alignment, 1}, {ParAttr::KeepWithNext, 1}, {ParAttr::SpaceBefore, 144}, {ParAttr::SpaceAfter, 72}});
    add(u"Footnote Text", 0, -2).format[CharSlot::Size] = 20;
    add(u"Endnote Text", 0, -2).format[CharSlot::Size] = 20;
    // Also fills in the display names, which add leaves empty.
    ResolveBuiltInIds(defaults_);
}

TStyleManager::~TStyleManager() {
    // Clears the global only when it points here, so destroying another manager leaves the active
    // one in place.
    if (StyleManager == this) StyleManager = nullptr;
}

void TStyleManager::ResolveBuiltInIds(TStyleList& list) const {
    if (!suspended) ResolveBuiltInStyleIds(list);
}

// In mode 0 the ask argument has no effect: nothing is replaced, no question comes up and the
// import cannot be cancelled. Normal is based on nothing and followed by itself, so it pulls in no
// other style.
void TStyleManager::AddDefaultStyles(TStyleList& list) const {
    TImportStylesInfo info;
    info.mode = 0;
    info.source = &defaults_;
    info.selected = {0};
    list.ImportStyles(info, true);
}

}  // namespace model
