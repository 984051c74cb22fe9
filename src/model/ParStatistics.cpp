#include "model/ParStatistics.h"

#include <algorithm>

#include "model/Paragraph.h"
#include "model/TextExtraction.h"

namespace model {

namespace {

void AppendPairIfNew(std::vector<std::int32_t>& list, std::int32_t a, std::int32_t b) {
    const std::size_t n = list.size();
    if (n >= 2 && list[n - 2] == a && list[n - 1] == b)
        return;
    list.push_back(a);
    list.push_back(b);
}

int TableFirstParagraph(StatisticsCounter& counter, int paragraph) {
    TDoc& doc = counter.document;
    // Stretches come in document order: a table met paragraph after paragraph is walked once.
    if (counter.tableOf >= 0 && counter.tableOf == paragraph - 1)
        counter.tableOf = paragraph;
    else {
        const int storyStart = doc.GetStoryStart(doc.GetStoryOfParagraph(paragraph));
        int first = paragraph;
        while (first > storyStart && doc.IsInTable(first - 1))
            --first;
        counter.tableOf = paragraph;
        counter.tableFirst = first;
    }
    return counter.tableFirst;
}

// The word and sentence walks read the plain text: a word is a run of the characters that word
// navigation takes as one word.
class WordWalk {
public:
    WordWalk(TPar& paragraph) : isWordChar_(paragraph), text_(paragraph.PlainText().Data()), length_(paragraph.Length()) {}
    bool IsWordChar(int i) const { return isWordChar_(i); }
    // The start of the word holding offset, or offset itself between words.
    int WordStartAt(int offset) const {
        if (offset >= length_ || !IsWordChar(offset))
            return offset;
        while (offset > 0 && IsWordChar(offset - 1))
            --offset;
        return offset;
    }
    int WordEnd(int from) const {
        while (from < length_ - 1 && IsWordChar(from))
            ++from;
        return from;
    }
    // The next word start: past the word, or a run of other separators than spaces and breaks,
    // then past spaces; always at least one step.
    int Next(int from) const {
        int i = WordEnd(from);
        if (i == from)
            while (i < length_ - 1 && !IsWordChar(i) && !IsSpaceCode(text_[i]) && !IsBreakCode(text_[i]))
                ++i;
        while (i < length_ - 1 && IsSpaceCode(text_[i]))
            ++i;
        return i > from ? i : from + 1;
    }

private:
    WordCharacters isWordChar_;
    const std::uint8_t* text_;
    int length_;
};

bool IsQuoteLike(std::uint8_t c) { return IsQuoteChar(c) || c == 161 || c == 191; }

// False where TDoc::IsSentenceStart is surely false, so that its reading of the language and
// the note number runs only at the few places that may start a sentence.
bool MayStartSentence(const std::uint8_t* text, int at) {
    int i = at;
    while (i > 0 && IsQuoteLike(text[i - 1]))
        --i;
    if (i == 0 || at == 2)
        return true;
    if (!IsWhiteSpaceChar(text[i - 1]))
        return false;
    int j = i;
    while (j > 0 && (IsWhiteSpaceChar(text[j - 1]) || IsQuoteLike(text[j - 1])))
        --j;
    if (j == 0 || text[0] == CharCode::NoteNumber)
        return true;
    while (j > 0 && IsQuoteChar(text[j - 1]))
        --j;
    if (j == 0)
        return false;
    const std::uint8_t mark = text[j - 1];
    return mark == '.' || mark == '!' || mark == '?' || mark == ')';
}

// Sentences start at the paragraph's first word and at each later word that the document's
// sentence rule takes as a start, moved back over the quotes before it; the sentence holding
// start counts with those that start before end.
void CountSentences(StatisticsCounter& counter, const WordWalk& walk, int paragraph, int start, int end) {
    TDoc& doc = counter.document;
    const std::uint8_t* text = doc.Paragraph(paragraph)->PlainText().Data();
    const int length = doc.ParLength(paragraph);
    int holding = -1;
    bool first = true;
    for (int at = 0; at < end && at < length - 1; at = walk.Next(at)) {
        if (walk.WordEnd(at) == at)
            continue;
        const bool starts = first || (MayStartSentence(text, at) && doc.IsSentenceStart(DocPosition{paragraph, at, 0, 0}));
        first = false;
        if (!starts)
            continue;
        int sentence = at;
        while (sentence > 0 && IsQuoteLike(text[sentence - 1]))
            --sentence;
        if (at <= start) {
            holding = sentence;
            continue;
        }
        if (holding >= 0)
            AppendPairIfNew(counter.sentences, paragraph, holding), holding = -1;
        AppendPairIfNew(counter.sentences, paragraph, sentence);
    }
    if (holding >= 0)
        AppendPairIfNew(counter.sentences, paragraph, holding);
}

}  // namespace

void AppendIfNew(std::vector<std::int32_t>& list, std::int32_t value) {
    if (list.empty() || list.back() != value)
        list.push_back(value);
}

void CountStatisticsStretch(StatisticsCounter& counter, int paragraph, int start, int end) {
    TDoc& doc = counter.document;
    if (counter.progress)
        GetDocumentServices().StepStatusProgress();
    if (paragraph < 0 || paragraph >= doc.ParagraphCount() || doc.IsRowEndParagraph(paragraph) ||
        doc.IsInCoveredMergedCell(paragraph))
        return;
    TPar& par = *doc.Paragraph(paragraph);
    const int length = par.Length();
    start = std::clamp(start, 0, length);
    end = end <= 0 ? length : std::clamp(end, start, length);
    const bool quick = doc.Switch(DocSwitch::QuickStatistics);
    const bool structure = !quick && !doc.Switch(DocSwitch::StatisticsWithoutStructure);

    if (structure) {
        AppendIfNew(counter.paragraphs, paragraph);
        if (counter.lineAt) {
            const int firstLine = counter.lineAt(par, start);
            const int lastLine = counter.lineAt(par, std::max(start, end - 1));
            for (int line = std::max(firstLine, 0); firstLine >= 0 && line <= lastLine; ++line)
                AppendPairIfNew(counter.lines, paragraph, line);
        }
        if (doc.IsInTable(paragraph)) {
            const int first = TableFirstParagraph(counter, paragraph);
            if (std::find(counter.tables.begin(), counter.tables.end(), first) == counter.tables.end())
                counter.tables.push_back(first);
        }
    }

    // Counting the whole document reads every paragraph's UTF-16 copy and plain text: a copy
    // made only for the count goes with it, and a plain text brought back only for it is let go
    // again, or a long document would keep a second and third copy of all its text.
    const PlainTextVisit visit(par);
    struct ForgetMadeCopy {
        TPar& par;
        const bool had = par.HasWideText();
        ~ForgetMadeCopy() {
            if (!had)
                par.ForgetWideText();
        }
    } forget{par};
    const WordWalk walk(par);
    for (int at = walk.WordStartAt(start); at < end && at < length - 1; at = walk.Next(at)) {
        if (walk.WordEnd(at) == at)
            continue;
        if (quick)
            ++counter.record.words;
        else
            AppendPairIfNew(counter.words, paragraph, at);
    }

    const std::uint8_t* text = par.PlainText().Data();
    DocStatistics& record = counter.record;
    for (int i = start; i < end; ++i) {
        const std::uint8_t c = text[i];
        if (c == CharCode::Picture)
            ++record.pictures;
        else if (IsCountedChar(c)) {
            ++record.characters;
            if (!IsSpaceCode(c))
                ++record.charactersWithoutSpaces;
        }
    }

    if (structure && start < length - 1)
        CountSentences(counter, walk, paragraph, start, end);
}

}  // namespace model
