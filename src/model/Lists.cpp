/*
 * Holds list definitions, copies and compares them, and turns their numbers into text. Paragraphs
 * reach a definition through a handle that is registered on first request and resolved again by
 * ListFromHandle. Level lookups pass through LevelIndex, so a single-level list answers with its
 * first level whatever level is asked for. Picture bullets are copied and compared through one
 * shared set of hooks, which has to be installed before copies can keep their pictures. Number
 * text comes either from a level's template and given counters, or from the characters already
 * stored in a paragraph's number.
 */
#include "model/Lists.h"

#include <cstring>

#include "framework/Classes.h"
#include "model/NumberStyles.h"
#include "model/ObjectHandles.h"
#include "model/ParagraphTags.h"

namespace model {

namespace {

// The hooks are built on the first call, so installing them during another unit's static
// initialisation still finds a constructed object.
ListPictureHooks& PictureHooks() {
    static ListPictureHooks hooks;
    return hooks;
}

bool SamePicture(std::uint32_t a, std::uint32_t b) {
    // Zero means no picture: two absent bullets match, an absent and a present one do not, and the
    // hook only ever receives nonzero handles.
    if (!a || !b) return !a && !b;
    const ListPictureHooks& hooks = PictureHooks();
    return hooks.samePicture ? hooks.samePicture(a, b) : a == b;
}

// A list-level style as text; styles without a text form (ordinals, words) write decimal.
std::u16string LevelNumber(int n, int numberStyle) {
    switch (numberStyle) {
        case ListNumberStyle::UpperRoman: return FormatListNumber(n, PageNumberStyle::UpperRoman);
        case ListNumberStyle::LowerRoman: return FormatListNumber(n, PageNumberStyle::LowerRoman);
        case ListNumberStyle::UpperLetter: return FormatListNumber(n, PageNumberStyle::UpperLetter);
        case ListNumberStyle::LowerLetter: return FormatListNumber(n, PageNumberStyle::LowerLetter);
        case ListNumberStyle::LeadingZero: {
            std::u16string text = FormatListNumber(n, PageNumberStyle::Decimal);
            // Only a single digit is padded: 7 gives 07, while 12 stays 12.
            return n >= 0 && n < 10 ? u"0" + text : text;
        }
        case ListNumberStyle::None: return {};
        default: return FormatListNumber(n, PageNumberStyle::Decimal);
    }
}

}  // namespace

void SetListPictureHooks(ListPictureHooks hooks) {
    PictureHooks() = std::move(hooks);
}

TAutoList::TAutoList() {
    // Zeroed records would state real values, such as left alignment or baseline text; the mixed
    // marker leaves each attribute unset.
    for (TListLevel& level : levels) {
        level.charFormat = AllMixedCharFormat();
        level.parFormat = AllMixedParFormat();
    }
    users[0] = new TList;
    users[1] = new TList;
}

TAutoList::~TAutoList() {
    // A list whose handle was never asked for has nothing to unregister; otherwise the handle must
    // stop resolving before the object is gone.
    if (handle_) UnregisterModelObject(handle_);
    delete users[0];
    delete users[1];
}

std::uint32_t TAutoList::Handle() {
    if (!handle_) handle_ = RegisterModelObject(ModelObjectKind::List, this);
    return handle_;
}

TAutoList* ListFromHandle(std::uint32_t handle) {
    return LookupModelObjectAs<TAutoList>(handle, ModelObjectKind::List);
}

// The handle, users, list id, override numbers and style stay the target's own. Linked styles and
// picture bullets are copied as the same pointer and handle, not duplicated.
void TAutoList::AssignLevels(const TAutoList& other) {
    if (&other == this) return;
    singleLevel = other.singleLevel;
    for (int i = 0; i < kListLevelCount; ++i) levels[i] = other.levels[i];
}

void TAutoList::AssignWithPictures(const TAutoList& other, TDoc& document) {
    AssignLevels(other);
    const ListPictureHooks& hooks = PictureHooks();
    // UsedLevels depends on the singleLevel value just copied, so AssignLevels has to run first.
    for (int i = 0; i < UsedLevels(); ++i) {
        TListLevel& level = levels[i];
        // The source's bullet belongs to the source's document; without a copy the level
        // would share it, so it goes without a picture instead.
        if (level.pictureBullet) {
            level.pictureBullet = hooks.copyToDocument ? hooks.copyToDocument(level.pictureBullet, document) : 0;
        }
    }
}

int TAutoList::LevelIndex(int level) const {
    // Out-of-range levels fall back to 0 instead of failing: level 12 of an outline list and level
    // 3 of a single-level one both read levels[0].
    if (singleLevel || level < 0 || level >= kListLevelCount) return 0;
    return level;
}

int TAutoList::GetListKind() const {
    if (!singleLevel) return 2;
    return IsBulletStyle(levels[0].numberStyle) ? 0 : 1;
}

bool TAutoList::IsLevelBulleted(int level) const {
    return IsBulletStyle(Level(level).numberStyle);
}

bool TAutoList::IsLevelNumbered(int level) const {
    return IsNumberedStyle(Level(level).numberStyle);
}

bool TAutoList::HasNoNumberedLevel() const {
    for (int i = 0; i < UsedLevels(); ++i) {
        if (IsNumberedStyle(levels[i].numberStyle)) return false;
    }
    return true;
}

// With NumberStyleOnly the order of arguments matters: a nine-level a can match a one-level b on
// its first level, but not the other way round.
bool ListsEqual(const TAutoList& a, const TAutoList& b, unsigned flags) {
    // Numbering alike asks only for the levels b uses: an outline list (one given sub-levels)
    // numbers a single-level list's items as its first level does.
    const bool levelsMatch = flags & ListCompare::NumberStyleOnly ? a.UsedLevels() >= b.UsedLevels()
                                                                   : a.singleLevel == b.singleLevel;
    if (!levelsMatch) return false;
    for (int i = b.UsedLevels() - 1; i >= 0; --i) {
        const TListLevel& x = a.levels[i];
        const TListLevel& y = b.levels[i];
        if (x.numberStyle != y.numberStyle) return false;
        if (flags & ListCompare::NumberStyleOnly) continue;
        if (!(flags & ListCompare::IgnoreStart) && x.start != y.start) return false;
        // The records are compared byte for byte, so a mixed attribute equals only another mixed
        // one, and fonts match by index alone.
        if (std::memcmp(&x.charFormat, &y.charFormat, sizeof(CharFormat)) != 0) return false;
        if (std::memcmp(&x.parFormat, &y.parFormat, sizeof(ParFormat)) != 0) return false;
        if (x.alignment != y.alignment || x.follower != y.follower || x.noRestart != y.noRestart ||
            x.legal != y.legal) {
            return false;
        }
        if (x.numberText != y.numberText) return false;
        if (!SamePicture(x.pictureBullet, y.pictureBullet)) return false;
    }
    return true;
}

std::u16string ExpandListNumberText(const TAutoList& list, int level, const int numbers[kListLevelCount]) {
    const TListLevel& own = list.Level(level);
    std::u16string out;
    for (char16_t c : own.numberText) {
        // The template is walked by its length, so character 0 is a valid placeholder and does not
        // end it. With numbers 2 and 3, the template 0 . 1 ) over upper Roman and decimal levels
        // gives II.3), or 2.3) when the level is legal.
        if (c < kListLevelCount) {
            const int style = own.legal ? ListNumberStyle::Decimal : list.Level(c).numberStyle;
            out += LevelNumber(numbers[c], style);
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string GetListNumberText(const TPar& paragraph) {
    std::u16string text;
    const TPar* number = paragraph.ListNumberParagraph();
    if (!paragraph.IsNumbered() || !number)
        return text;
    // The number's characters: 16-bit character tags, and the tab or space that follows it.
    const std::uint8_t* data = number->Stream().Data();
    const int size = number->Stream().Size();
    for (int pos = 0; pos < size;) {
        const int length = StreamItemLength(data, pos, size);
        // A nonzero byte starts plain text, widened byte by byte; a zero byte opens a tag, of
        // which only wide characters and tabs yield text.
        if (data[pos] != 0) {
            for (int k = 0; k < length; ++k)
                text += static_cast<char16_t>(data[pos + k]);
        } else if (length == kTagSize && TagTypeAt(data, pos) == TagType::Wide) {
            text += static_cast<char16_t>(TagValueAt(data, pos));
        } else if (length == kTagSize && TagTypeAt(data, pos) == TagType::Special &&
                   (TagValueAt(data, pos) & 0xFF) == CharCode::Tab) {
            text += u'\t';
        }
        // Stepping by the whole item keeps a tag's value bytes from being read as characters.
        pos += length;
    }
    const TAutoList* list = ListFromHandle(static_cast<std::uint32_t>(GetParFormatAttr(paragraph.format, ParAttr::List)));
    const bool follower = list->Level(GetParFormatAttr(paragraph.format, ParAttr::ListLevel)).follower != 2;
    // A number stored as 1. and a tab becomes 1. and a space before text, or just 1. when the
    // paragraph's length is 1 or less.
    if (follower) {
        if (!text.empty())
            text.pop_back();
        if (paragraph.Length() > 1)
            text += u' ';
    }
    return text;
}

}  // namespace model
