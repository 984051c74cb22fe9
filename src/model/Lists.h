// List definitions: TAutoList with its nine TListLevel records, owned by the document and named
// by ParFormat attribute List through a model-object handle (attribute ListLevel gives the
// level). Formatting a list number into text belongs to NumberStyles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/FormatRecords.h"

class TList;

namespace model {

class TDoc;
class TStyle;

inline constexpr int kListLevelCount = 9;

struct TListLevel {
    std::int32_t start = 1;
    std::int32_t numberStyle = 0;   // list-level number style (ListNumberStyle)
    std::uint32_t pictureBullet = 0;  // handle of the bullet's TShape, 0 none; owned by the document
    CharFormat charFormat{};
    ParFormat parFormat{};
    std::uint8_t alignment = 0;     // 0 left, 1 centre, 2 right
    std::uint8_t follower = 0;      // 0 tab, 1 space, 2 nothing
    std::uint8_t noRestart = 0;
    std::uint8_t legal = 0;
    // Characters 0-8 stand for the current number of that level; all others are literal.
    std::u16string numberText;
    TStyle* linkedStyle = nullptr;  // not owned
    // Old-style paragraph numbering as read, until loading builds numberText from it.
    std::u16string textBefore, textAfter;
    std::uint8_t includesPrevious = 0;
};

// How list definitions reach picture bullets, which the shapes unit owns. Without hooks a
// picture bullet is kept as the same handle and two bullets are equal when their handles are.
struct ListPictureHooks {
    // A copy of the bullet made in document; 0 when it cannot be copied.
    std::function<std::uint32_t(std::uint32_t shape, TDoc& document)> copyToDocument;
    std::function<bool(std::uint32_t a, std::uint32_t b)> samePicture;
};
void SetListPictureHooks(ListPictureHooks hooks);

class TAutoList {
public:
    TAutoList();
    ~TAutoList();
    TAutoList(const TAutoList&) = delete;
    TAutoList& operator=(const TAutoList&) = delete;

    // Copies the single-level byte and the nine levels as values.
    void AssignLevels(const TAutoList& other);
    // As AssignLevels, then every used level's picture bullet is replaced by a copy in document.
    void AssignWithPictures(const TAutoList& other, TDoc& document);

    // 0 bulleted, 1 numbered, 2 multilevel.
    int GetListKind() const;
    // A single-level list answers every level from level 0.
    bool IsLevelBulleted(int level) const;
    bool IsLevelNumbered(int level) const;
    bool HasNoNumberedLevel() const;
    int UsedLevels() const { return singleLevel ? 1 : kListLevelCount; }
    TListLevel& Level(int level) { return levels[LevelIndex(level)]; }
    const TListLevel& Level(int level) const { return levels[LevelIndex(level)]; }

    // Registers the list for ParFormat attribute List (once); the handle lives as long as the list.
    std::uint32_t Handle();

    std::uint8_t singleLevel = 1;
    TListLevel levels[kListLevelCount];
    TList* users[2];  // owned; kept for the users of the definition
    std::int32_t inUse = 0;
    std::int32_t listId = 0;
    // The list-override numbers of the file it was read from; paragraphs name it by these.
    std::vector<std::int32_t> overrideNumbers;
    TStyle* style = nullptr;  // not owned

private:
    int LevelIndex(int level) const;
    std::uint32_t handle_ = 0;
};

// The list definition behind a ParFormat List value; null for 0 or a stale handle.
TAutoList* ListFromHandle(std::uint32_t handle);

namespace ListCompare {
enum : unsigned {
    IgnoreStart = 1,    // start numbers may differ
    NumberStyleOnly = 2,  // only the number styles are compared
};
}
bool ListsEqual(const TAutoList& a, const TAutoList& b, unsigned flags);

// Number text of a level for the given current numbers of levels 0-8: placeholders are
// replaced by the numbers in each placeholder level's style (decimal for a legal list).
std::u16string ExpandListNumberText(const TAutoList& list, int level, const int numbers[kListLevelCount]);

class TPar;
// The number text shown before a numbered paragraph (its list number paragraph's characters):
// empty unless TPar::IsNumbered. With a follower the number's last character (the tab or space
// after it) is left out, and one space stands in for it when the paragraph has text.
std::u16string GetListNumberText(const TPar& paragraph);

}  // namespace model
