// Consistency checks of a document's paragraphs, run after every sub-operation in the editing
// tests, and byte snapshots to compare a document before and after a change.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "model/ParagraphTags.h"
#include "model/Tables.h"

namespace editing_test {

// Story counts add up, indexes match positions, each plain-text copy is what its stream gives,
// object tags come in start-end pairs and name live objects, row ends and pictures name live
// rows and shapes, and every section break names a listed section.
inline ::testing::AssertionResult DocumentConsistent(model::TDoc& doc) {
    int total = 0;
    for (int story = 0; story < model::Story::Count; ++story)
        total += doc.StoryCount(story);
    if (total != doc.ParagraphCount())
        return ::testing::AssertionFailure() << "story counts " << total << " vs " << doc.ParagraphCount();
    std::map<std::uint32_t, int> objectTags;  // +1 at a start, -1 at an end
    int breaks = 0;
    for (int i = 0; i < doc.ParagraphCount(); ++i) {
        model::TPar& par = *doc.Paragraph(i);
        if (par.index != i)
            return ::testing::AssertionFailure() << "paragraph " << i << " numbered " << par.index;
        model::TPar fresh(&doc);
        fresh.SetStream(par.Stream().Data(), par.Stream().Size());
        const bool plainMatches = fresh.PlainText().View() == par.PlainText().View();
        fresh.SetStream("", 0);  // a paragraph frees the rows its stream names
        if (!plainMatches)
            return ::testing::AssertionFailure() << "plain text of paragraph " << i << " differs from its stream";
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        model::ForEachParagraphTag(par, [&](int, int, int type, std::uint32_t value) {
            if ((type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd) &&
                !model::FieldFromHandle(value))
                result = ::testing::AssertionFailure() << "object tag names no live object";
            if (type == model::TagType::RowEnd && !model::TableRowFromHandle(value))
                result = ::testing::AssertionFailure() << "row end in paragraph " << i << " names a freed row";
            if (type == model::TagType::Shape &&
                !model::LookupModelObject(value, model::ModelObjectKind::Shape))
                result = ::testing::AssertionFailure() << "picture in paragraph " << i << " names a freed shape";
            if (type == model::TagType::ObjectStart && objectTags[value]++ != 0)
                result = ::testing::AssertionFailure() << "object " << value << " started twice";
            if (type == model::TagType::ObjectEnd && --objectTags[value] != 0)
                result = ::testing::AssertionFailure() << "object " << value << " ends without its start";
            if (type == model::TagType::SectionBreak) {
                ++breaks;
                bool listed = false;
                for (int s = 0; s < doc.SectionCount(); ++s)
                    listed = listed || doc.Section(s)->Handle() == value;
                if (!listed)
                    result = ::testing::AssertionFailure() << "section break names an unlisted section";
            }
            return static_cast<bool>(result);
        });
        if (!result)
            return result;
    }
    for (const auto& [handle, balance] : objectTags)
        if (balance != 0)
            return ::testing::AssertionFailure() << "object " << handle << " lacks its end tag";
    if (breaks + 1 != doc.SectionCount())
        return ::testing::AssertionFailure() << breaks << " section breaks for " << doc.SectionCount() << " sections";
    return ::testing::AssertionSuccess();
}

// Every paragraph's stream, plain text and format bytes, the records of the rows its row ends
// name, and the section list.
struct DocSnapshot {
    std::vector<std::string> streams, plains, formats, rows;
    std::vector<const void*> sections;
    bool operator==(const DocSnapshot&) const = default;
};

inline DocSnapshot Snapshot(model::TDoc& doc) {
    DocSnapshot shot;
    for (int i = 0; i < doc.ParagraphCount(); ++i) {
        const model::TPar& par = *doc.Paragraph(i);
        shot.streams.emplace_back(par.Stream().View());
        shot.plains.emplace_back(par.PlainText().View());
        shot.formats.emplace_back(reinterpret_cast<const char*>(par.format.bytes), sizeof par.format.bytes);
        model::ForEachParagraphTag(par, [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::RowEnd)
                if (const model::TTableRow* row = model::TableRowFromHandle(value))
                    shot.rows.emplace_back(reinterpret_cast<const char*>(&row->record), sizeof row->record);
            return true;
        });
    }
    for (int s = 0; s < doc.SectionCount(); ++s)
        shot.sections.push_back(doc.Section(s));
    return shot;
}

inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes.substr(0, 80)) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Where two snapshots first differ, for failure messages.
inline std::string SnapshotDifference(const DocSnapshot& a, const DocSnapshot& b) {
    const std::pair<const char*, const std::vector<std::string>*> parts[] = {
        {"stream", &a.streams}, {"plain text", &a.plains}, {"format", &a.formats}, {"row record", &a.rows}};
    const std::vector<std::string>* others[] = {&b.streams, &b.plains, &b.formats, &b.rows};
    for (std::size_t k = 0; k < std::size(parts); ++k) {
        const auto& x = *parts[k].second;
        const auto& y = *others[k];
        if (x.size() != y.size())
            return std::string(parts[k].first) + " count " + std::to_string(x.size()) + " vs " + std::to_string(y.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i] != y[i]) {
                std::size_t at = 0;
                while (at < x[i].size() && at < y[i].size() && x[i][at] == y[i][at])
                    ++at;
                const std::size_t from = at & ~std::size_t{15};
                return std::string(parts[k].first) + " " + std::to_string(i) + " differs from byte " + std::to_string(at) +
                       ": " + Hex(x[i].substr(std::min(from, x[i].size()))) + " vs " +
                       Hex(y[i].substr(std::min(from, y[i].size())));
            }
    }
    return a.sections == b.sections ? "nothing" : "sections";
}

// Undoing every operation gives back `before`; redoing them all gives back the state of now.
inline void ExpectUndoAllAndRedoAll(model::TDoc& doc, const DocSnapshot& before) {
    const DocSnapshot after = Snapshot(doc);
    doc.UndoAll();
    const DocSnapshot undone = Snapshot(doc);
    EXPECT_TRUE(undone == before) << "undo all: " << SnapshotDifference(undone, before);
    doc.RedoAll();
    const DocSnapshot redone = Snapshot(doc);
    EXPECT_TRUE(redone == after) << "redo all: " << SnapshotDifference(redone, after);
}

}  // namespace editing_test
