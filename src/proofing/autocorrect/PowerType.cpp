#include "proofing/autocorrect/PowerType.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "docwindow/ActiveDocument.h"
#include "editing/EditingEntry.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "framework/controls/StdCtrls.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "platform/User.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "proofing/autocorrect/ClipNamePopup.h"
#include "proofing/analysis/OverusedWordsData.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "proofing/spelling/WordForms.h"
#include "proofing/autocorrect/TypingPopupForm.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/sound/SoundManager.h"

namespace proofing {

namespace {

using model::DocPosition;
using model::TDoc;
using model::TextSpan;

constexpr int kTypedTextWindow = 63;   // characters before the caret that may be completed
constexpr int kShownEvent = 2190;      // the sound of a list coming up
constexpr int kAutoCorrectEvent = 2200;  // the sound of text put in for the user
constexpr int kMargin = 3;             // pixels around a candidate's text

bool CompletionOn() { return (Options().EditFlags & option_bits::kEditVivirUded) != 0; }

bool LeftOut(const TDoc& document) {
    return (Options().EditFlags & option_bits::kEditSkipPasswordDocuments) && document.documentFormat == model::DocFormat::Encrypted;
}

char16_t PlainQuote(char16_t c) {
    switch (c) {
    case u'\u2018': case u'\u2019': case u'\u201A': case u'\u201B': return u'\'';
    case u'\u201C': case u'\u201D': case u'\u201E': case u'\u201F': return u'"';
    default: return c;
    }
}

std::u16string PlainQuotes(std::u16string text) {
    for (char16_t& c : text)
        c = PlainQuote(c);
    return text;
}

// A character of a word in the spellchecker's language; object positions, control characters,
// spaces and full stops never are (the language's list holds the last two for its phrases and
// abbreviations).
bool WordChar(const TSpellchecker& spellchecker, char16_t c) {
    if (c <= 0x20 || c == u'.')
        return false;
    const std::string ansi = spellchecker.ToAnsi(std::u16string(1, PlainQuote(c)));
    return ansi.size() == 1 && spellchecker.IsWordChar(ansi[0]);
}

// The completion list: one, owned here for the main window, made on first use.
class TPowerTypeForm : public TTypingPopupForm {};

struct PowerTypeState {
    std::unique_ptr<TPowerTypeForm> form;
    CompletionResult shown;
    std::u16string remembered;  // the candidate last shown as selected
    HFONT font = nullptr;
    int itemHeight = 16;
    bool above = false;
    int left = 0, top = 0;  // where the list was last shown
};

PowerTypeState& CurrentPowerTypeState() {
    static PowerTypeState state;
    return state;
}

void DropFont(PowerTypeState& state) {
    if (state.font)
        DeleteObject(state.font);
    state.font = nullptr;
}

// The font of the character at the caret at the document's zoom, at least 8 points.
HFONT CaretFont(TDoc& document) {
    model::CharFormat chars{};
    document.GetCharAttrsAt(document.cursor, chars);
    LOGFONTW font{};
    if (model::FontManager)
        model::FontManager->BuildLogFont(chars, font);
    HDC screen = GetDC(nullptr);
    const int dpi = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    const int zoom = std::max(10, document.Zoom());
    const int halfPoints = std::max(16, chars[model::CharSlot::Size] * zoom / 100);
    font.lfHeight = -(halfPoints * dpi / 144);
    font.lfWidth = 0;
    font.lfWeight = chars[model::CharSlot::Bold] > 0 ? FW_BOLD : FW_NORMAL;
    font.lfItalic = chars[model::CharSlot::Italic] > 0 ? 1 : 0;
    font.lfUnderline = 0;
    font.lfStrikeOut = 0;
    return CreateFontIndirectW(&font);
}

// The caret's line on the screen, its left moved to where the typed text begins.
bool TypedTextLineOnScreen(TDoc& document, const DocPosition& textStart, RECT& line) {
    if (!CaretLineOnScreen(document, line))
        return false;
    if (textStart.paragraph == document.cursor.paragraph && textStart.offset < document.cursor.offset) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, CurrentPowerTypeState().font ? CurrentPowerTypeState().font : GetStockObject(DEFAULT_GUI_FONT));
        const std::u16string& text = document.Paragraph(textStart.paragraph)->WideText();
        const int from = std::min<int>(textStart.offset, static_cast<int>(text.size()));
        const int to = std::min<int>(document.cursor.offset, static_cast<int>(text.size()));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data() + from, to - from, &size);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        line.left -= size.cx;
    }
    return true;
}

TTypingPopupForm& PowerTypeForm() {
    PowerTypeState& state = CurrentPowerTypeState();
    if (!state.form) {
        state.form = std::make_unique<TPowerTypeForm>();
        state.form->DrawItem = [](HDC dc, int index, const RECT& rect, bool selected) {
            const PowerTypeState& s = CurrentPowerTypeState();
            if (index < 0 || index >= static_cast<int>(s.shown.items.size()))
                return;
            SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
            SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
            const std::u16string& text = s.shown.items[static_cast<std::size_t>(index)];
            ExtTextOutW(dc, rect.left + kMargin, rect.top, ETO_OPAQUE, &rect, text.data(), static_cast<UINT>(text.size()),
                        nullptr);
            SelectObject(dc, old);
        };
        state.form->OnAccept = [] {
            if (TDoc* document = docwindow::ActiveDocument())
                AcceptCompletion(*document);
        };
    }
    return *state.form;
}

// The word around the caret is incomplete: the whole word is misspelled (the ignore options
// off), and its part from the caret on is a word of its own, correct or typed before.
bool IncompleteWordAt(TSpellchecker& spellchecker, const std::u16string& text, int caret, DWORD language) {
    auto inWord = [&](int at) {
        const char16_t c = text[static_cast<std::size_t>(at)];
        return WordChar(spellchecker, c) && PlainQuote(c) != u'\'' && PlainQuote(c) != u'"';
    };
    int start = caret, end = caret;
    while (start > 0 && inWord(start - 1))
        --start;
    while (end < static_cast<int>(text.size()) && inWord(end))
        ++end;
    const std::string whole = spellchecker.ToAnsi(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    const std::string rest = spellchecker.ToAnsi(text.substr(static_cast<std::size_t>(caret), static_cast<std::size_t>(end - caret)));
    const std::uint32_t flags = spellchecker.SCFlags;
    spellchecker.SCFlags &= ~kSpellIgnoreOptions;
    const bool incomplete = spellchecker.SpellcheckWord(whole, -1, true, nullptr, language) != kWordCorrect &&
                            (spellchecker.SpellcheckWord(rest, -1, true, nullptr, language) == kWordCorrect ||
                             spellchecker.Completion->TypedWords.Find(rest) >= 0);
    spellchecker.SCFlags = flags;
    return incomplete;
}

// The paragraphs around the caret for at most 50 ms, alternately backwards from the caret's and
// forwards from the one after it, quotes made plain; the text being typed is blanked out.
std::vector<std::string> NearbyText(TDoc& document, const TSpellchecker& spellchecker, const TextSpan& typed) {
    constexpr ULONGLONG kScanMs = 50;
    const ULONGLONG deadline = GetTickCount64() + kScanMs;
    std::vector<std::string> texts;
    const int story = document.GetStoryOfParagraph(typed.position.paragraph);
    const int first = document.GetStoryStart(story), last = document.GetStoryEnd(story);
    int back = typed.position.paragraph, forward = typed.position.paragraph + 1;
    for (bool backwards = true; (back >= first || forward <= last) && GetTickCount64() <= deadline;
         backwards = !backwards) {
        int paragraph;
        if ((backwards && back >= first) || forward > last)
            paragraph = back--;
        else
            paragraph = forward++;
        std::u16string text = document.Paragraph(paragraph)->WideText();
        if (paragraph == typed.position.paragraph) {
            const auto from = static_cast<std::size_t>(std::clamp(typed.position.offset, 0, static_cast<int>(text.size())));
            text.replace(from, std::min<std::size_t>(static_cast<std::size_t>(typed.length), text.size() - from),
                         static_cast<std::size_t>(typed.length), u' ');
        }
        texts.push_back(spellchecker.ToAnsi(PlainQuotes(text)));
    }
    return texts;
}

// The words of an inserted candidate: each is uncounted once in the typed lists, and the last
// one is then collected as if typed, with the sequences it ends. A word taken from the list thus
// weighs as one typed by hand, and the check of the finished word after it does not count it
// twice. Nothing changes where typed words are not collected (the option off, a document left
// out), so taking candidates there never wears their counts down.
void LearnCompletion(TDoc& document, const TextSpan& inserted) {
    const int paragraph = inserted.position.paragraph;
    if (!CompletionOn() || LeftOut(document) || paragraph < 0 || paragraph >= document.ParagraphCount())
        return;
    const std::u16string& text = document.Paragraph(paragraph)->WideText();
    const int from = std::clamp(inserted.position.offset, 0, static_cast<int>(text.size()));
    const int end = std::clamp(from + inserted.length, from, static_cast<int>(text.size()));
    const DWORD language = document.GetLanguageAt(paragraph, from);
    TSpellchecker* spellchecker = SpellcheckManager().GetSpellchecker(language, false);
    if (!spellchecker || !spellchecker->Completion || !spellchecker->CollectWords)
        return;
    auto wordChar = [&](int at) { return WordChar(*spellchecker, text[static_cast<std::size_t>(at)]); };
    int lastStart = end;
    for (int at = from; at < end;) {
        while (at < end && !wordChar(at))
            ++at;
        const int start = at;
        while (at < end && wordChar(at))
            ++at;
        if (at > start) {
            lastStart = start;
            spellchecker->Completion->UncountWord(spellchecker->ToAnsi(
                PlainQuotes(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)))));
        }
    }
    spellchecker->DescriptionModified = true;  // the cache is written with the description
    int lastEnd = lastStart;
    while (lastEnd < end && wordChar(lastEnd))
        ++lastEnd;
    if (lastEnd > lastStart)
        CollectTypedWord(document, TextSpan{model::PositionAt(paragraph, lastStart), lastEnd - lastStart});
}

// With AutoCorrect as you type on, the inserted text is corrected once at its first word
// delimiter, as a typed one would have been (a plain apostrophe becomes the typographic one);
// the caret goes back to the end of the text.
void AutoCorrectCompletion(TDoc& document, const TextSpan& inserted) {
    if (!(Options().AutocorrectFlags & AutocorrectFlag::AsYouType))
        return;
    const int paragraph = inserted.position.paragraph;
    const std::u16string& text = document.Paragraph(paragraph)->WideText();
    const int end = std::min(inserted.position.offset + inserted.length, static_cast<int>(text.size()));
    int at = inserted.position.offset;
    while (at < end && !editing::IsWordDelimiter(text[static_cast<std::size_t>(at)]))
        ++at;
    if (at >= end)
        return;
    const int afterEnd = document.ParLength(paragraph) - end;  // what follows the text
    document.PlaceCursor(model::PositionAt(paragraph, at + 1), 0);
    document.PerformOperation(editing::EditAction::AutoCorrectPosition, nullptr);
    document.PlaceCursor(model::PositionAt(paragraph, std::max(0, document.ParLength(paragraph) - afterEnd)), 0);
}

}  // namespace

void CollectTypedWord(TDoc& document, const TextSpan& span) {
    if (!CompletionOn() || LeftOut(document) || span.length <= 2 || !SpellcheckManagerExists())
        return;
    const int paragraph = span.position.paragraph;
    if (paragraph < 0 || paragraph >= document.ParagraphCount())
        return;
    const std::u16string& text = document.Paragraph(paragraph)->WideText();
    const int from = span.position.offset;
    if (from < 0 || from + span.length > static_cast<int>(text.size()))
        return;
    const DWORD language = document.GetLanguageAt(paragraph, from);
    TSpellchecker* spellchecker = SpellcheckManager().GetSpellchecker(language, true);
    if (!spellchecker || !spellchecker->Completion || !spellchecker->CollectWords)
        return;
    const std::string word = spellchecker->ToAnsi(PlainQuotes(text.substr(static_cast<std::size_t>(from),
                                                                           static_cast<std::size_t>(span.length))));
    if (word.size() < 3 || spellchecker->SpellcheckWord(word, -1, true, nullptr, language) != kWordCorrect)
        return;
    TWordCompletionData& data = *spellchecker->Completion;
    data.CollectWord(word);
    data.CollectTypedPhrases(spellchecker->ToAnsi(PlainQuotes(text.substr(0, static_cast<std::size_t>(from)))), word);
    spellchecker->DescriptionModified = true;  // the cache is written with the description
}

CompletionResult FindCompletions(TDoc& document) {
    CompletionResult result;
    if (!CompletionOn() || document.HasSelection() || !SpellcheckManagerExists() || (::MainForm && ::MainForm->Overwrite))
        return result;
    const DocPosition caret = document.cursor;
    if (caret.offset <= 2 || caret.paragraph < 0 || caret.paragraph >= document.ParagraphCount())
        return result;
    const std::u16string& text = document.Paragraph(caret.paragraph)->WideText();
    if (caret.offset > static_cast<int>(text.size()))
        return result;
    const DWORD language = document.GetLanguageAt(caret.paragraph, caret.offset - 1);
    TSpellchecker* spellchecker = SpellcheckManager().GetSpellchecker(language, true);
    if (!spellchecker || !spellchecker->Completion || spellchecker->Completion->Loading() ||
        spellchecker->Completion->TypedWords.Empty())
        return result;
    const TSpellchecker& sc = *spellchecker;
    auto wordChar = [&](int at) { return WordChar(sc, text[static_cast<std::size_t>(at)]); };
    // The caret ends a word: a word character before it, none after it, unless the word around
    // the caret is incomplete.
    if (!wordChar(caret.offset - 1) ||
        (caret.offset < static_cast<int>(text.size()) && wordChar(caret.offset) &&
         !IncompleteWordAt(*spellchecker, text, caret.offset, language)))
        return result;
    const TWordCompletionData& data = *spellchecker->Completion;
    // The typed text: at most 63 characters, from a word's start; the longest tail of it that
    // begins a typed word or phrase. Where it starts (the caret's offset when nothing does); with
    // elided set, apostrophes separate words.
    std::string typed;
    const auto typedTextFrom = [&](bool elided) {
        const auto inWord = [&](int at) { return wordChar(at) && !(elided && IsApostropheCharW(text[static_cast<std::size_t>(at)])); };
        int from = std::max(0, caret.offset - kTypedTextWindow);
        if (from > 0 && inWord(from - 1))
            while (from < caret.offset && inWord(from))
                ++from;
        while (from < caret.offset && !inWord(from))
            ++from;
        while (from < caret.offset) {
            typed = sc.ToAnsi(PlainQuotes(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(caret.offset - from))));
            if (!FindCandidates(data.TypedWords, typed).empty())
                break;
            while (from < caret.offset && inWord(from))
                ++from;
            while (from < caret.offset && !inWord(from))
                ++from;
        }
        return from;
    };
    // In a language that elides its articles, the word after the apostrophe is completed when
    // the text as typed gives nothing ("l'ordi" as "ordi").
    const bool elision = IsElisionLanguage(language);
    int from = typedTextFrom(false);
    if ((from >= caret.offset && !elision) || (from < caret.offset && from > 0 && text[static_cast<std::size_t>(from - 1)] == u'.'))
        return result;
    TCompletionRequest request;
    const auto takeTypedText = [&] {
        request.typed = typed;
        request.before = sc.ToAnsi(PlainQuotes(text.substr(0, static_cast<std::size_t>(from))));
        request.nearbyText = NearbyText(document, sc, TextSpan{model::PositionAt(caret.paragraph, from), caret.offset - from});
    };
    if (from < caret.offset)
        takeTypedText();
    request.minAdded = std::clamp(Options().PowerTypeSuggAddedLength, 1, 20);
    const WORD primary = PRIMARYLANGID(static_cast<LANGID>(language));
    request.maxCount = primary == LANG_FRENCH ? 10 : 6;
    request.english = primary == LANG_ENGLISH;
    request.beginsSentence = document.IsSentenceStart(model::PositionAt(caret.paragraph, from));
    request.singularDeterminers = sc.SingularDeterminers;
    request.pluralDeterminers = sc.PluralDeterminers;
    request.isCorrect = [spellchecker, language](const std::string& word) {
        return spellchecker->SpellcheckWord(word, -1, true, nullptr, language) == kWordCorrect;
    };
    // Forms of one word go together once the overused-words data of the language was asked for.
    for (const auto& groups : OverusedWordsDataList())
        if (PRIMARYLANGID(static_cast<LANGID>(groups->Language)) == primary) {
            const TOverusedWords_LangData* known = groups.get();
            request.sameGroup = [known](const std::string& a, const std::string& b) {
                return known->InSameGroup(a, b, known->InflectedIndex) ||
                       known->InSameGroup(a, b, known->CustomInflectedIndex);
            };
            break;
        }
    std::vector<TCompletion> ranked;
    if (from < caret.offset)
        ranked = RankCompletions(data, request);
    if (ranked.empty() && elision) {
        from = typedTextFrom(true);
        if (from >= caret.offset)
            return result;
        takeTypedText();
        request.beginsSentence = false;
        ranked = RankCompletions(data, request);
    }
    // English also takes what was typed under the other English variant, when that variant's
    // spellchecker is installed (a missing one is nothing the user asked for).
    if (request.english && !request.typed.empty()) {
        const DWORD otherVariant = LANGIDFROMLCID(language) == 1033 ? 2057 : 1033;
        TSpellchecker* other = SpellcheckManager().FindSpellchecker(otherVariant);
        if (other && other != spellchecker && other->Initialized && other->Completion &&
            !other->Completion->Loading() && !other->Completion->TypedWords.Empty())
            ranked = MergeCompletions(std::move(ranked), RankCompletions(*other->Completion, request), request);
    }
    for (const TCompletion& candidate : ranked) {
        result.items.push_back(sc.ToWide(candidate.text));
        result.weights.push_back(candidate.score);
    }
    result.span = TextSpan{model::PositionAt(caret.paragraph, from), caret.offset - from};
    result.spellchecker = spellchecker;
    return result;
}

void ShowPowerType(TDoc& document, const CompletionResult& completions) {
    if (completions.items.empty()) {
        HidePowerType();
        return;
    }
    PowerTypeState& state = CurrentPowerTypeState();
    TTypingPopupForm& form = PowerTypeForm();
    const bool wasShown = form.Showing();
    DropFont(state);
    state.font = CaretFont(document);
    state.shown = completions;

    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, state.font ? state.font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    state.itemHeight = std::max<int>(8, metrics.tmHeight);
    int widest = 0;
    for (const std::u16string& item : state.shown.items) {
        SIZE size{};
        GetTextExtentPoint32W(dc, item.data(), static_cast<int>(item.size()), &size);
        widest = std::max<int>(widest, size.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);

    const int count = static_cast<int>(state.shown.items.size());
    const int rows = std::max(1, std::min(GetSystemMetrics(SM_CYSCREEN) * 2 / 5 / state.itemHeight, count));
    int width = widest + 2 * kMargin;
    if (rows < count)
        width += GetSystemMetrics(SM_CXVSCROLL);
    form.SetLabel(u"");
    form.SetRows(count, state.itemHeight, width, rows, -1);

    RECT line{};
    if (!TypedTextLineOnScreen(document, completions.span.position, line)) {
        HidePowerType();
        return;
    }
    const RECT work = TypingPopupWorkArea();
    const SIZE size = form.PopupSize();
    state.above = CompletionListAbove(line.bottom, size.cy, work.bottom);
    if (state.above) {
        // Best candidate nearest the caret: the order is reversed.
        std::reverse(state.shown.items.begin(), state.shown.items.end());
        std::reverse(state.shown.weights.begin(), state.shown.weights.end());
    }
    int current = state.above ? count - 1 : 0;
    for (int i = 0; i < count; ++i)
        if (!state.remembered.empty() && state.shown.items[static_cast<std::size_t>(i)] == state.remembered)
            current = i;
    form.SetCurrent(current);
    state.remembered = state.shown.items[static_cast<std::size_t>(current)];
    POINT at{line.left - 5, state.above ? line.top - size.cy : line.bottom};
    // On the same line the list follows the typed text leftwards only: it does not jump right
    // when a shorter tail of the text is being completed.
    if (wasShown && at.y == state.top && at.x > state.left)
        at.x = state.left;
    at.x = std::clamp<int>(at.x, work.left, std::max<int>(work.left, work.right - size.cx));
    state.left = at.x;
    state.top = at.y;
    form.ShowAt(at);
    if (!wasShown)
        PlayEventSound(kShownEvent);
}

void HidePowerType() {
    PowerTypeState& state = CurrentPowerTypeState();
    if (state.form)
        state.form->HidePopup();
    state.remembered.clear();
}

bool PowerTypeShown() { return CurrentPowerTypeState().form && CurrentPowerTypeState().form->Showing(); }

bool PowerTypePlace(int& left, int& top) {
    if (!PowerTypeShown())
        return false;
    left = CurrentPowerTypeState().left;
    top = CurrentPowerTypeState().top;
    return true;
}

bool PowerTypeList(int& current, int& count, int& rows) {
    return CurrentPowerTypeState().form && CurrentPowerTypeState().form->ListState(current, count, rows);
}

void SetPowerTypeItem(int index) {
    PowerTypeState& state = CurrentPowerTypeState();
    if (!PowerTypeShown() || index < 0 || index >= static_cast<int>(state.shown.items.size()))
        return;
    state.form->SetCurrent(index);
    state.remembered = state.shown.items[static_cast<std::size_t>(index)];
}

bool AcceptCompletion(TDoc& document) {
    PowerTypeState& state = CurrentPowerTypeState();
    if (!PowerTypeShown())
        return false;
    const int index = state.form->Current();
    if (index < 0 || index >= static_cast<int>(state.shown.items.size()))
        return false;
    const std::u16string chosen = state.shown.items[static_cast<std::size_t>(index)];
    const TextSpan span = state.shown.span;
    if (static_cast<std::size_t>(index) < state.shown.weights.size())
        state.shown.weights[static_cast<std::size_t>(index)] += 2;
    HidePowerType();
    if (!InsertCompletion(document, span, chosen))
        return false;
    const TextSpan inserted{span.position, static_cast<int>(chosen.size())};
    LearnCompletion(document, inserted);
    AutoCorrectCompletion(document, inserted);
    // The word now ending at the caret is the one spelling as you type waits to check (and
    // collect) once the user leaves it, not the typed text it replaced.
    NotePendingWord(document, false);
    // The writing statistics count the words of a completed phrase before its last as typed (the
    // last word is as long as a word typed in full).
    std::size_t lastWord = chosen.size();
    while (lastWord > 0 && chosen[lastWord - 1] != u' ')
        --lastWord;
    const std::int64_t added = static_cast<std::int64_t>(lastWord) + document.typedChars;
    document.typedChars = static_cast<std::int32_t>(std::min<std::int64_t>(added, INT32_MAX));
    document.AccumulateEditingTime();
    PlayEventSound(kAutoCorrectEvent);
    return true;
}

bool InsertCompletion(TDoc& document, const TextSpan& typed, const std::u16string& chosen) {
    // The typed text must still stand where the list was made for, ending at the caret.
    const DocPosition caret = document.cursor;
    if (caret.paragraph != typed.position.paragraph || caret.offset != typed.position.offset + typed.length ||
        typed.position.paragraph >= document.ParagraphCount() || document.HasSelection())
        return false;
    model::TDoc::BeginEdit(&document);
    auto operation = std::make_unique<editing::TOperation>(document, editing::OperationKind::TextInput);
    editing::TypedText text;
    text.wide = chosen;
    text.isWide = true;
    editing::ReplaceRangeWithText(document, typed.position, caret, text, 0);
    document.EndOperation();
    document.ApplyPostActions();
    document.CommitOperation(operation.release());
    model::TDoc::EndEdit();
    return true;
}

void FreePowerType() {
    PowerTypeState& state = CurrentPowerTypeState();
    state.form.reset();
    DropFont(state);
    state.shown = {};
    state.remembered.clear();
}

namespace {

// Both pop-ups behind the main window's typing interface: clip names first (an asterisk word is
// never completed), else word completion.
class ProgramTypingPopups : public TypingPopups {
public:
    void CharacterTyped(TDoc& document) override {
        if (UpdateClipNamePopup(document)) {
            HidePowerType();
            return;
        }
        ShowPowerType(document, FindCompletions(document));
    }
    int Shown() override { return ClipNamePopupShown() ? 1 : PowerTypeShown() ? 2 : 0; }
    bool List(int& current, int& count, int& rows) override {
        if (ClipNamePopupShown())
            return ClipNamePopupList(current, count, rows);
        return PowerTypeList(current, count, rows);
    }
    void SetItem(int index) override {
        if (ClipNamePopupShown())
            SetClipNamePopupItem(index);
        else
            SetPowerTypeItem(index);
    }
    void Accept(TDoc& document) override {
        if (ClipNamePopupShown())
            AcceptClipNamePopup(document);
        else
            AcceptCompletion(document);
    }
    void Cancel(TDoc& document) override {
        if (ClipNamePopupShown())
            CancelClipNamePopup(document);
        HidePowerType();
    }
    void Hide() override {
        HideClipNamePopup();
        HidePowerType();
    }
};

ProgramTypingPopups& Popups() {
    static ProgramTypingPopups popups;
    return popups;
}

}  // namespace

void InstallTypingPopups() { SetTypingPopups(&Popups()); }

void RemoveTypingPopups() {
    SetTypingPopups(nullptr);
    FreePowerType();
    FreeClipNamePopup();
}

}  // namespace proofing
