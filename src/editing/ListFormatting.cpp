#include "editing/ListFormatting.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "editing/Formatting.h"
#include "editing/ListOperations.h"
#include "model/CompoundFragment.h"
#include "model/Styles.h"

namespace editing {

namespace ParAttr = model::ParAttr;
using model::TDoc;

namespace {

model::TAutoList* ListOf(const model::TPar& par) {
    const auto handle = static_cast<std::uint32_t>(model::GetParFormatAttr(par.format, ParAttr::List));
    return handle ? model::ListFromHandle(handle) : nullptr;
}

int LevelOf(const model::TAutoList& list, const model::TPar& par) {
    if (list.singleLevel)
        return 0;
    return std::clamp<std::int32_t>(model::GetParFormatAttr(par.format, ParAttr::ListLevel), 0, model::kListLevelCount - 1);
}

// The paragraphs of the selection, or the cursor's paragraph, each once and in order.
std::vector<int> SelectedParagraphs(const TDoc& document) {
    std::set<int> out;
    if (model::IsFragmentEmpty(document.selection)) {
        out.insert(document.cursor.paragraph);
    } else {
        for (int i = 0; i < document.selection->Count(); ++i) {
            const model::DocRange& range = document.selection->GetRange(i);
            for (int p = range.start.paragraph; p <= range.end.paragraph; ++p)
                out.insert(p);
        }
    }
    std::vector<int> result;
    for (int p : out)
        if (p >= 0 && p < document.ParagraphCount())
            result.push_back(p);
    return result;
}

bool ListIsNear(const std::vector<int>& candidate, const std::vector<int>& paragraphs) {
    if (candidate.empty() || paragraphs.empty())
        return false;
    // Ranges of consecutive given paragraphs.
    std::vector<std::pair<int, int>> ranges;
    for (int p : paragraphs) {
        if (!ranges.empty() && p <= ranges.back().second + 1)
            ranges.back().second = std::max(ranges.back().second, p);
        else
            ranges.emplace_back(p, p);
    }
    const auto distance = [](int p, const std::pair<int, int>& range) {
        return p < range.first ? range.first - p : p > range.second ? p - range.second : 0;
    };
    for (int p : candidate)
        for (const auto& range : ranges)
            if (distance(p, range) <= 1)
                return true;
    if (candidate.size() == 1) {
        for (const auto& range : ranges)
            if (distance(candidate[0], range) <= 10)
                return true;
        return false;
    }
    long long gaps = 0;
    bool spread = false;
    for (std::size_t i = 1; i < candidate.size(); ++i) {
        const int gap = candidate[i] - candidate[i - 1];
        gaps += gap;
        spread = spread || gap > 1;
    }
    if (!spread)
        return false;
    const long long reach = 2 * gaps / static_cast<long long>(candidate.size() - 1);
    for (int p : candidate)
        for (const auto& range : ranges)
            if (distance(p, range) <= reach)
                return true;
    return false;
}

}  // namespace

void RemoveListFormatting(TDoc& document, int first, int last) {
    model::ParFormat wanted = model::AllMixedParFormat();
    model::SetParFormatAttr(wanted, ParAttr::List, 0);
    model::SetParFormatAttr(wanted, ParAttr::ListLevel, 0);
    last = std::min(last, document.ParagraphCount() - 1);
    const model::DocRange span{{first, 0}, {last, document.ParLength(last)}};
    FormatParagraphs(document, nullptr, &span, wanted);
}

std::vector<int> GetListParagraphs(const TDoc& document, const model::TAutoList& list, int which) {
    std::vector<int> out;
    for (int p = 0; p < document.ParagraphCount(); ++p) {
        const int story = document.GetStoryOfParagraph(p);
        if ((which == ListStories::HeadersFooters && story != model::Story::HeadersFooters) ||
            (which == ListStories::BeforeHeadersFooters && story >= model::Story::HeadersFooters))
            continue;
        if (ListOf(*document.Paragraph(p)) == &list)
            out.push_back(p);
    }
    return out;
}

bool IsListUsedByStyle(const TDoc& document, const model::TAutoList& list) {
    if (!document.styleList)
        return false;
    for (int i = 0; i < document.styleList->Count(); ++i) {
        const auto handle = static_cast<std::uint32_t>(
            model::GetParFormatAttr((*document.styleList)[i].parFormat, ParAttr::List));
        if (handle && model::ListFromHandle(handle) == &list)
            return true;
    }
    return false;
}

model::TAutoList* FindListToContinue(TDoc& document, const model::TAutoList& list, const std::vector<int>& paragraphs) {
    if (paragraphs.empty())
        return nullptr;
    const int first = paragraphs.front(), last = paragraphs.back();
    const int story = document.GetStoryOfParagraph(first);
    int storyStart = document.GetStoryStart(story), storyEnd = document.GetStoryEnd(story);
    if (story == model::Story::HeadersFooters && document.IsEditingHeaderFooter()) {
        model::DocRange current{};
        document.GetCurrentStoryRange(current);
        storyStart = current.start.paragraph;
        storyEnd = current.end.paragraph;
    }
    model::TAutoList* candidate = nullptr;
    for (int p = first - 1; p >= storyStart && !candidate; --p)
        candidate = ListOf(*document.Paragraph(p));
    for (int p = last + 1; p <= storyEnd && p < document.ParagraphCount() && !candidate; ++p)
        if (!std::binary_search(paragraphs.begin(), paragraphs.end(), p))
            candidate = ListOf(*document.Paragraph(p));
    if (!candidate || candidate == &list || !model::ListsEqual(*candidate, list, 0) ||
        IsListUsedByStyle(document, *candidate))
        return nullptr;
    if (candidate->HasNoNumberedLevel() || story == model::Story::HeadersFooters)
        return candidate;
    std::vector<int> own = GetListParagraphs(document, *candidate, ListStories::All);
    own.erase(std::remove_if(own.begin(), own.end(),
                             [&](int p) { return std::binary_search(paragraphs.begin(), paragraphs.end(), p); }),
              own.end());
    return ListIsNear(own, paragraphs) ? candidate : nullptr;
}

void MergePastedLists(TDoc& document, std::vector<model::TAutoList*>& pasted) {
    for (model::TAutoList* list : pasted) {
        if (!list)
            continue;
        const std::vector<int> paragraphs = GetListParagraphs(document, *list, ListStories::All);
        model::TAutoList* target = FindListToContinue(document, *list, paragraphs);
        if (!target || std::find(pasted.begin(), pasted.end(), target) != pasted.end())
            continue;
        model::ParFormat wanted = model::AllMixedParFormat();
        model::SetParFormatAttr(wanted, ParAttr::List, static_cast<std::int32_t>(target->Handle()));
        for (int p : paragraphs) {
            const model::DocRange span{{p, 0}, {p, document.ParLength(p)}};
            FormatParagraphs(document, nullptr, &span, wanted);
        }
    }
    pasted.clear();
}

void StepListNumberSize(TDoc& document, bool grow, bool& changed, bool apply) {
    changed = false;
    std::set<std::pair<model::TAutoList*, int>> levels;
    for (int p : SelectedParagraphs(document))
        if (model::TAutoList* list = ListOf(*document.Paragraph(p)))
            levels.emplace(list, LevelOf(*list, *document.Paragraph(p)));
    for (const auto& [list, level] : levels) {
        model::TListLevel definition = list->Level(level);
        std::int32_t size = definition.charFormat[model::CharSlot::Size];
        if (size == model::kMixed) {
            // The number follows the paragraphs' own size: the largest or smallest at their ends.
            size = 0;
            bool any = false;
            model::FlagPush raw(document, model::DocSwitch::RawCharAttrs);
            for (int p : GetListParagraphs(document, *list, ListStories::All)) {
                if (LevelOf(*list, *document.Paragraph(p)) != level)
                    continue;
                model::CharFormat end{};
                document.GetCharAttrsInParagraph(p, std::max(0, document.ParLength(p) - 1), end);
                const std::int32_t here = end[model::CharSlot::Size];
                size = !any ? here : grow ? std::max(size, here) : std::min(size, here);
                any = true;
            }
            if (!any)
                continue;
        }
        const std::int32_t step = std::max<std::int32_t>(4, (size * 15 + 50) / 100);
        const std::int32_t next = grow ? std::min<std::int32_t>(144, size + step) : std::max<std::int32_t>(8, size - step);
        if (next == size)
            continue;
        changed = true;
        if (!apply)
            continue;
        definition.charFormat[model::CharSlot::Size] = next;
        const int index = list->singleLevel ? 0 : level;
        (new TFormatListLevelOperation(list, index, definition))->Execute(document);
    }
}

void InstallListFormatting() {
    SetActionRoutine(EditAction::StepListNumberSize, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<StepListNumberSizeArguments*>(a))
            StepListNumberSize(d, args->grow, args->changed, args->apply);
    });
}

}  // namespace editing
