/*
 * Matches a parsed search pattern, a tree of tokens, against the document by backtracking and
 * turns a hit into the range to select. SearchFrom walks the start positions forward or backward
 * with one Matcher, while MatchAt tries a single position. Inside an attempt Run handles one token
 * and calls itself for what follows, with StartGroup and EndOfSequence leading into and out of
 * groups. The positions matched are written into the tokens themselves, where group references and
 * SearchFrom read them, so a token tree can serve only one search at a time. The hooks, the quiet
 * flag and the time of the last message pump are shared by all searches.
 */
#include "proofing/find/FindMatcher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "commands/Command.h"
#include "editing/fields/FieldIndex.h"
#include "framework/App.h"
#include "framework/SysUtils.h"
#include "framework/base/Units.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Styles.h"
#include "platform/Nls.h"
#include "platform/Time.h"
#include "proofing/find/FindPattern.h"
#include "shell/mainwindow/MainForm.h"

namespace proofing {

namespace {

using model::DocPosition;

TSearchHooks hooks;
// While set, Interrupted pumps no messages and holds the search to its deadline instead.
bool quietMatching = false;
std::uint64_t lastPumpTick = 0;

// Esc during a long operation: the installed test, else the command manager's cancel flag.
bool SearchCancelled() {
    // An installed test has the last word; the command manager's flag is then not read.
    if (hooks.Cancelled) return hooks.Cancelled();
    return (commands::CommandManager().flags & commands::CommandFlag::StopRequested) != 0;
}

// StepChar refuses both codes whatever the token asks for, so a match cannot take in the end of a
// cell or row.
constexpr char16_t kCellEnd = 4;
constexpr char16_t kRowEnd = 5;
constexpr char16_t kNoteMark = 16;

// ---- Character comparison

bool InList(char16_t c, std::initializer_list<char16_t> list) { return std::find(list.begin(), list.end(), c) != list.end(); }

// In a search that is not exact, the members of one list count as the same character. Some are
// control codes, so Compare has to go through the lists before it turns down codes below 32.
constexpr std::initializer_list<char16_t> kSpaces = {11, 18, 19, 20, 32, 0xA0, 0x2002, 0x2003, 0x2005};
constexpr std::initializer_list<char16_t> kHyphens = {12, 13, 14, 45, 0x2010, 0x2011, 0x2013, 0x2014, 0x2015};
constexpr std::initializer_list<char16_t> kDoubleQuotes = {0x22, 0xAB, 0xBB, 0x201C, 0x201D, 0x201E};
constexpr std::initializer_list<char16_t> kSingleQuotes = {0x27, 0x60, 0x2018, 0x2019};

// The base letter of a character in upper case (accents and case dropped), cached.
char16_t Folded(char16_t c) {
    // Both tables are made on the first call and live until the program ends. They are filled as
    // characters turn up and without a lock, so callers must stay on one thread.
    static std::unique_ptr<std::array<char16_t, 65536>> table;
    static std::unique_ptr<std::array<bool, 65536>> known;
    if (!table) {
        table = std::make_unique<std::array<char16_t, 65536>>();
        known = std::make_unique<std::array<bool, 65536>>();
    }
    if (!(*known)[c]) {
        // Decomposing puts the base letter first: an e with an acute accent becomes e plus the
        // accent, and the result is E. If the call yields nothing, the character itself is put in
        // upper case.
        char16_t decomposed[8] = {};
        const int n = FoldStringW(MAP_COMPOSITE, &c, 1, decomposed, 8);
        (*table)[c] = UpperCaseCharW(n > 0 ? decomposed[0] : c);
        (*known)[c] = true;
    }
    return (*table)[c];
}

}  // namespace

// ---- The matcher

namespace {

// Holds references to the document and the token tree, so both must outlive it. Options and format
// conditions are read once, in the constructor; after a change to them a new Matcher is needed. It
// can make many attempts, but once stopped is set every further attempt fails.
class Matcher {
public:
    Matcher(model::TDoc& document, TToken& root) : doc_(document), root_(root) {
        const std::uint8_t options = FindOptions();
        exact_ = options & kFindExactMatch;
        backward_ = options & kFindBackward;
        skipSoft_ = SkipSoftHyphens();
        PrepareFormats();
        model::DocRange editable{};
        doc_.GetEditableRange(editable);
        editableEnd_ = editable.end.paragraph;
    }

    // In a backward search, characters and groups' contents must be taken from before this
    // position (see MayStart); a forward search ignores it.
    DocPosition origin{};
    // In GetTickCount64 milliseconds; 0 means no deadline.
    std::uint64_t deadline = 0;
    bool stopped = false;  // the search must end (Esc, or a quiet paragraph far beyond its deadline)

    // False means either no match here or an interrupted attempt; the caller tells them apart by
    // stopped.
    bool Attempt(const DocPosition& position) {
        attemptStart_ = position;
        Reset(root_);
        // The count starts over each time, so only an attempt of at least 1024 steps reaches the
        // checks in Interrupted.
        steps_ = 0;
        const Frame frame{&root_.Tokens, 0, nullptr, nullptr, 0, position};
        return Run(frame, position);
    }

private:
    // What remains to match: the tokens of a sequence from index on, then (for a group's body)
    // the end of one repetition of that group, then the parent's remainder.
    struct Frame {
        // Frames live on the stack of the calls that made them. The parent pointers stay valid
        // because everything that follows a group is matched from inside those calls, before they
        // return.
        const std::vector<std::unique_ptr<TToken>>* tokens;
        std::size_t index;
        const Frame* parent;  // the frame the group belongs to
        TToken* group;        // null for the root
        int groupCount;       // repetitions of group including the one running
        // EndOfSequence compares this with the end to recognise a repetition that took no
        // characters.
        DocPosition repetitionStart;
    };

    static void Reset(TToken& token) {
        token.Count = 0;
        token.Exhausted = false;
        token.CountCap = kUnboundedCount;
        for (auto& child : token.Tokens) Reset(*child);
    }

    // ---- text access

    int Length(int par) const { return doc_.ParLength(par); }
    const std::u16string& Text(int par) const { return doc_.Paragraph(par)->WideText(); }
    // An offset outside the text gives 0, so callers need no range check of their own.
    char16_t CharAt(const DocPosition& p) const {
        const std::u16string& text = Text(p.paragraph);
        return p.offset >= 0 && p.offset < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(p.offset)] : 0;
    }
    bool IsSeparator(const DocPosition& p) const {
        const model::TPar& par = *doc_.Paragraph(p.paragraph);
        // Positions before the first and behind the last character count as separators, so words
        // at a paragraph's edges have borders too.
        if (p.offset < 0 || p.offset >= par.Length()) return true;
        const std::uint8_t byte = par.PlainText().Data()[p.offset];
        return doc_.IsWordSeparatorAt(p.paragraph, byte, p);
    }
    bool InTable(int par) const { return par >= 0 && doc_.IsInTable(par); }

    // A position behind its paragraph's end mark moves to the start of the next paragraph of the
    // same story inside the editable range; false when there is none.
    bool Normalize(DocPosition& p) const {
        if (p.offset < Length(p.paragraph)) return true;
        const int next = p.paragraph + 1;
        // The story is compared with that of the attempt's start, so a match cannot run from the
        // main text into a note, for example. On failure p is left unchanged.
        if (next >= doc_.ParagraphCount() || next > editableEnd_ ||
            doc_.GetStoryOfParagraph(next) != doc_.GetStoryOfParagraph(attemptStart_.paragraph))
            return false;
        p = DocPosition{next, 0, 0, 0};
        return true;
    }

    // ---- format conditions

    void PrepareFormats() {
        const TFindFormat& format = FindFormat();
        chars_ = format.Chars;
        // Lets CharMatches return at once, without asking the document, when no slot holds a
        // condition.
        hasChars_ = std::any_of(std::begin(chars_.slots), std::end(chars_.slots),
                                [](std::int32_t slot) { return slot != kNoCharCondition; });
        paragraph_ = format.Paragraph;
        if (!format.Style.empty()) {
            // The style is given by name and looked up in this document's own list; from here on
            // it is compared like any other paragraph attribute.
            const std::int32_t style = doc_.styleList ? doc_.styleList->FindByDisplayName(format.Style) : -1;
            model::SetParFormatAttr(paragraph_, model::ParAttr::Style, style);
        }
        // A mixed attribute stands for "does not matter"; one attribute that is not mixed is
        // enough to make the paragraph test necessary.
        hasParagraph_ = false;
        for (int n = 0; n < model::ParAttr::Count; ++n)
            if (!model::IsParFormatAttrMixed(paragraph_, n)) hasParagraph_ = true;
    }

    bool ParagraphMatches(int par) const {
        if (!hasParagraph_) return true;
        const model::ParFormat& own = doc_.Paragraph(par)->format;
        for (int n = 0; n < model::ParAttr::Count; ++n) {
            if (model::IsParFormatAttrMixed(paragraph_, n)) continue;
            const std::int32_t wanted = model::GetParFormatAttr(paragraph_, n);
            const std::int32_t value = model::GetParFormatAttr(own, n);
            // Indents compare as the user sees them: in hundredths of the measurement unit.
            if (n == model::ParAttr::FirstIndent || n == model::ParAttr::LeftIndent || n == model::ParAttr::RightIndent) {
                // Two twip values that come to the same number of hundredths are equal here,
                // although the raw values differ.
                if (TwipsToUnitHundredths(wanted) != TwipsToUnitHundredths(value)) return false;
            } else if (wanted != value) {
                return false;
            }
        }
        return true;
    }

    bool CharMatches(const DocPosition& p) {
        if (!hasChars_) return true;
        model::CharFormat own{};
        // The document answers a position with the look of the character before it (the caret's
        // look); the character at p is the one after it.
        doc_.PushFlag(model::DocSwitch::RawCharAttrs);
        doc_.GetCharAttrsInParagraph(p.paragraph, p.offset + 1, own);
        doc_.PopFlag();
        for (int slot = 0; slot < model::CharSlot::Count; ++slot) {
            const std::int32_t wanted = chars_[slot];
            if (wanted == kNoCharCondition) continue;
            if (slot == model::CharSlot::Font) {
                // Different font numbers still match when the font manager gives both the same
                // key.
                if (wanted != own[slot] && !(model::FontManager && model::FontManager->GetFontKey(wanted) ==
                                                                       model::FontManager->GetFontKey(own[slot])))
                    return false;
            } else if (slot == model::CharSlot::BackColor && wanted == kAnyHighlight) {
                // This condition asks for no particular colour: every value but 0xFF000000 meets
                // it.
                if (own[slot] == static_cast<std::int32_t>(0xFF000000u)) return false;
            } else if (wanted != own[slot]) {
                return false;
            }
        }
        return true;
    }

    // ---- comparison

    bool NoteMarkMatches(std::uint16_t code, const DocPosition& p) const {
        // Inside the notes of the wanted kind the mark fits without a lookup. Elsewhere the note's
        // field decides by its endnote flag; a mark without a field is accepted in the main text
        // only, for either kind.
        const int story = doc_.GetStoryOfParagraph(p.paragraph);
        const bool wantEndnote = code == PatternCode::EndnoteMark;
        if (story == (wantEndnote ? model::Story::Endnotes : model::Story::Footnotes)) return true;
        model::TField* note = editing::FindField(doc_, p, nullptr, model::FieldKind::NoteReference, editing::kAnyFieldCode);
        if (!note) return story == model::Story::Main;
        return (note->endnote != 0) == wantEndnote;
    }

    // The pattern's code a is tested against the document's character c. The class codes come
    // first and ignore exact; they cannot be reached through the equality test, as they stand for
    // many characters.
    bool Compare(std::uint16_t a, char16_t c, bool exact, const DocPosition& p) const {
        switch (a) {
        case PatternCode::AnyChar: return true;
        case PatternCode::AnyDigit: return c >= u'0' && c <= u'9';
        case PatternCode::AnyLetter: return IsCharAlphaW(c);
        // A character is upper case if lowering changes it, so digits and punctuation are neither
        // upper nor lower.
        case PatternCode::AnyUpper: return LowerCaseCharW(c) != c;
        case PatternCode::AnyLower: return UpperCaseCharW(c) != c;
        case PatternCode::FootnoteMark:
        case PatternCode::EndnoteMark: return c == kNoteMark && NoteMarkMatches(a, p);
        default: break;
        }
        if (a == c) return true;
        if (exact) return false;
        const char16_t w = static_cast<char16_t>(a);
        // The first list that contains the pattern's character decides alone: a plain space
        // matches a no-break space and the rest of its list, but nothing beyond it.
        if (InList(w, kSpaces)) return InList(c, kSpaces);
        if (InList(w, kHyphens)) return InList(c, kHyphens);
        if (InList(w, kDoubleQuotes)) return InList(c, kDoubleQuotes);
        if (InList(w, kSingleQuotes)) return InList(c, kSingleQuotes);
        // Control codes outside the lists match only themselves. Everything else compares by base
        // letter, so "e" finds an accented capital E.
        if (w < 32 || c < 32) return false;
        return Folded(w) == Folded(c);
    }

    bool SetMatches(const TToken& token, char16_t c, bool exact, const DocPosition& p) const {
        for (std::size_t r = token.Ranges.size(); r-- > 0;) {
            // A range packs its first code into the low 16 bits and its last into the high 16:
            // 0x007A0061 is a to z. Equal halves mean a single item, which goes through Compare so
            // that class codes work inside a set.
            const std::uint16_t first = static_cast<std::uint16_t>(token.Ranges[r] & 0xFFFF);
            const std::uint16_t last = static_cast<std::uint16_t>(token.Ranges[r] >> 16);
            if (first == last) {
                if (Compare(first, c, exact, p)) return true;
            } else if (c >= first && c <= last) {
                return true;
            } else if (!exact) {
                // Up to this width each code of the range is compared in turn, so the lists of
                // similar characters and the folding apply: "Q" is found in a to z by way of "q".
                // For wider ranges that would cost too much per character, and only the folded
                // letter is tested against the limits.
                if (last - first <= 512) {
                    for (std::uint32_t a = first; a <= last; ++a)
                        if (Compare(static_cast<std::uint16_t>(a), c, false, p)) return true;
                } else if (c >= 32 && Folded(c) >= first && Folded(c) <= last) {
                    return true;
                }
            }
        }
        return false;
    }

    // ---- one step of a leaf token

    bool AnchorHolds(std::uint8_t kind, const DocPosition& p) const {
        // Anchors take no characters; they only look at both sides of p. A word start needs a word
        // character at p and a separator or the paragraph's start before it; a word end is the
        // reverse and cannot stand at offset 0.
        switch (kind) {
        case TokenKind::WordStart: {
            const DocPosition before{p.paragraph, p.offset - 1, 0, 0};
            return (p.offset == 0 || IsSeparator(before)) && !IsSeparator(p);
        }
        case TokenKind::WordEnd: {
            const DocPosition before{p.paragraph, p.offset - 1, 0, 0};
            return p.offset > 0 && !IsSeparator(before) && IsSeparator(p);
        }
        case TokenKind::ParagraphStart: return p.offset == 0;
        default: return false;
        }
    }

    // Matches one character of a character or set token at p; the position after it, or false.
    bool StepChar(const TToken& token, DocPosition p, bool outside, DocPosition& after) {
        // Optional hyphens in the document are passed over before the comparison, so a word
        // containing one is found. The paragraph's last character is never skipped.
        if (skipSoft_)
            while (p.offset < Length(p.paragraph) - 1 && CharAt(p) == PatternCode::OptionalHyphen) ++p.offset;
        if (!Normalize(p)) return false;
        const char16_t c = CharAt(p);
        if (c == kCellEnd || c == kRowEnd) return false;
        // A match begun earlier may not enter a new paragraph when that paragraph and the one
        // before it are both in a table. An attempt that starts there is not affected.
        if (p.offset == 0 && attemptStart_.paragraph < p.paragraph && InTable(p.paragraph) && InTable(p.paragraph - 1))
            return false;
        if (!outside && (!ParagraphMatches(p.paragraph) || !CharMatches(p))) return false;
        // Characters given as codes compare exactly even in a search that ignores case.
        const bool exact = exact_ || token.IsCode;
        bool ok = false;
        if (token.Kind == TokenKind::Char) ok = Compare(token.Code, c, exact, p);
        else if (token.Kind == TokenKind::Set) ok = SetMatches(token, c, exact, p);
        else ok = !SetMatches(token, c, exact, p);
        if (!ok) return false;
        // The position may lie behind the paragraph's last character; the next token's Normalize
        // moves it on only if something still has to be matched.
        after = DocPosition{p.paragraph, p.offset + 1, 0, 0};
        return IsPositionInScope(doc_, after);
    }

    // A group reference at p: the position after the referenced text, or false.
    bool StepReference(const TToken& token, const DocPosition& p, bool outside, DocPosition& after) {
        const TToken* group = token.GroupIndex < 0 ? &root_ : root_.Groups[static_cast<std::size_t>(token.GroupIndex)];
        const DocPosition from = group->MatchStart;
        const DocPosition to = group->MatchEnd;
        DocPosition end = p;
        std::u16string wanted, here;
        // Text within one paragraph is compared as one piece of fixed length, which must fit into
        // what is left of the paragraph at p.
        if (from.paragraph == to.paragraph) {
            const int length = to.offset - from.offset;
            if (p.offset + length > Length(p.paragraph)) return false;
            end.offset = p.offset + length;
            wanted = Text(from.paragraph).substr(static_cast<std::size_t>(from.offset), static_cast<std::size_t>(length));
            here = Text(p.paragraph).substr(static_cast<std::size_t>(p.offset), static_cast<std::size_t>(length));
        } else {
            // Over several paragraphs the first remainders must be equally long, so that both
            // texts change paragraph at the same point. Paragraphs in between must agree in full
            // length; of the last one only the first to.offset characters count.
            if (Length(p.paragraph) - p.offset != Length(from.paragraph) - from.offset) return false;
            wanted = Text(from.paragraph).substr(static_cast<std::size_t>(from.offset));
            here = Text(p.paragraph).substr(static_cast<std::size_t>(p.offset));
            int mine = p.paragraph;
            for (int theirs = from.paragraph + 1; theirs <= to.paragraph; ++theirs) {
                ++mine;
                if (mine >= doc_.ParagraphCount()) return false;
                if (theirs < to.paragraph) {
                    if (Length(mine) != Length(theirs)) return false;
                    wanted += Text(theirs);
                    here += Text(mine);
                } else {
                    if (doc_.GetStoryOfParagraph(mine) != doc_.GetStoryOfParagraph(from.paragraph) ||
                        Length(mine) < to.offset)
                        return false;
                    wanted += Text(theirs).substr(0, static_cast<std::size_t>(to.offset));
                    here += Text(mine).substr(0, static_cast<std::size_t>(to.offset));
                }
            }
            end = DocPosition{mine, to.offset, 0, 0};
        }
        // Anchors are conditions on the surroundings and are not part of the copied text, so they
        // are tested again here: a group that begins with a word start does not match in the
        // middle of a word.
        for (const auto& member : group->Tokens) {
            if (!member->IsAnchor()) break;
            if (!AnchorHolds(member->Kind, p)) return false;
        }
        if (!group->Tokens.empty() && group->Tokens.back()->Kind == TokenKind::WordEnd && !AnchorHolds(TokenKind::WordEnd, end))
            return false;
        if (wanted.size() != here.size()) return false;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (wanted[i] == here[i]) continue;
            // Only case is ignored here, not accents, unlike in Compare: e and E agree, while e
            // and an accented e do not.
            if (exact_ || UpperCaseCharW(wanted[i]) != UpperCaseCharW(here[i])) return false;
        }
        if (!IsPositionInScope(doc_, end)) return false;
        if (!outside && (hasParagraph_ || hasChars_)) {
            // Each character of the repeated text must meet the format conditions by itself, since
            // no StepChar has looked at it.
            for (DocPosition q = p; model::PositionBefore(q, end);) {
                if (!ParagraphMatches(q.paragraph)) return false;
                if (q.offset < Length(q.paragraph) && !CharMatches(q)) return false;
                if (++q.offset >= Length(q.paragraph)) q = DocPosition{q.paragraph + 1, 0, 0, 0};
            }
        }
        after = end;
        return true;
    }

    // ---- the backtracking

    // A token of the leading or trailing context (or inside a group there): no format conditions.
    bool OutsideIndex(const Frame& frame, std::size_t index) const {
        // Inside a group the group's own place in the outer sequence decides, followed up to the
        // root. With ContextStart 2 and ContextEnd 5, tokens 0 and 1 and those from 5 on are
        // context, and formats apply to 2 to 4.
        if (frame.group) return frame.parent && OutsideIndex(*frame.parent, frame.parent->index);
        const auto i = static_cast<std::int32_t>(index);
        return (root_.ContextStart != kNoContext && i < root_.ContextStart) ||
               (root_.ContextEnd != kNoContext && i >= root_.ContextEnd);
    }

    bool Interrupted() {
        // Once set, stopped stays set, so all the nested calls return without trying further
        // alternatives.
        if (stopped) return true;
        // The clock, the messages and the cancel test are reached on every 1024th step only, as
        // they cost far more than a step.
        if ((++steps_ & 1023) != 0) return false;
        if (!quietMatching && GetTickCount64() - lastPumpTick >= 1000) {
            // Queued messages once a second, so that Esc and repaints get through (the find
            // operations that pump are busy meanwhile, so no second search starts on the tokens).
            if (hooks.ProcessMessages) hooks.ProcessMessages();
            else if (App) App->DrainMessages();
            // A move of the pointer meanwhile gave it back its usual shape: the search goes on.
            if (MainForm) MainForm->SetBusyCursor();
            lastPumpTick = GetTickCount64();
        }
        if (SearchCancelled()) stopped = true;
        // A quiet paragraph that overruns its deadline by more than a second ends the search.
        if (quietMatching && deadline && GetTickCount64() > deadline + 1000) stopped = true;
        return stopped;
    }

    bool MayStart(const TToken& token, const DocPosition& p) const {
        // Going backward, every character has to be taken from before the origin, so that text
        // behind it is not found again. A word end takes nothing and may stand right at the
        // origin.
        return !backward_ || token.Kind == TokenKind::WordEnd || model::PositionBefore(p, origin);
    }

    // True means that this token and everything after it, up to the end of the whole pattern, has
    // matched. False sends the caller to its next alternative, such as one repetition fewer. The
    // values in the tokens are final only when the outermost call returns true.
    bool Run(const Frame& frame, const DocPosition& at) {
        if (Interrupted()) return false;
        if (frame.index == frame.tokens->size()) return EndOfSequence(frame, at);
        TToken& token = *(*frame.tokens)[frame.index];
        DocPosition p = at;
        if (!Normalize(p)) {
            // Nothing follows in this story: the token may only match nothing.
            if (token.MinCount > 0 && !token.IsAnchor()) return false;
            // At the end of the story an optional token is recorded as matched zero times and the
            // rest goes on from the same place; an anchor fails.
            if (token.IsAnchor()) return false;
            token.MatchStart = token.MatchEnd = at;
            token.Count = 0;
            return Run(Frame{frame.tokens, frame.index + 1, frame.parent, frame.group, frame.groupCount, frame.repetitionStart}, at);
        }
        const bool outside = OutsideIndex(frame, frame.index);
        const Frame next{frame.tokens, frame.index + 1, frame.parent, frame.group, frame.groupCount, frame.repetitionStart};
        // The result is stored before the rest is tried, because a later group reference may read
        // it. Each new alternative overwrites it.
        auto done = [&](const DocPosition& start, const DocPosition& end, int count) {
            token.MatchStart = start;
            token.MatchEnd = end;
            token.Count = count;
            return Run(next, end);
        };
        switch (token.Kind) {
        case TokenKind::WordStart:
        case TokenKind::WordEnd:
        case TokenKind::ParagraphStart:
            if (!MayStart(token, p) || !AnchorHolds(token.Kind, p)) return false;
            return done(p, p, 1);
        case TokenKind::Group:
            return StartGroup(frame, token, p);
        default:
            break;
        }
        // Characters, sets and references: one step per repetition.
        std::int32_t maxCount = token.MaxCount;
        if (!frame.group && frame.index == 0 && token.Kind == TokenKind::Char && token.Code == PatternCode::AnyChar &&
            token.MaxCount == kUnboundedCount && !FormatOnlyPattern())
            maxCount = 1;  // a leading "*" or "?@" takes at most one character
        auto step = [&](const DocPosition& at, DocPosition& after) {
            if (!MayStart(token, at)) return false;
            return token.Kind == TokenKind::GroupRef ? StepReference(token, at, outside, after)
                                                     : StepChar(token, at, outside, after);
        };
        // The shortest match comes first: the rest is tried as soon as the minimum is reached, and
        // one more repetition is taken only when the rest fails.
        if (!token.Greedy) {
            DocPosition at = p;
            for (int count = 0;; ++count) {
                if (count >= token.MinCount && done(p, at, count)) return true;
                if (count >= maxCount || stopped) return false;
                DocPosition after;
                if (!step(at, after)) return false;
                at = after;
            }
        }
        // ends[k] is the position after k repetitions. All that fit are collected, then given back
        // one by one: for any number of "a" followed by "ab" on "aab", two leave only "b" and
        // fail, and one leaves "ab" and succeeds.
        std::vector<DocPosition> ends{p};
        while (static_cast<std::int32_t>(ends.size()) - 1 < maxCount && !stopped) {
            DocPosition after;
            if (!step(ends.back(), after)) break;
            ends.push_back(after);
        }
        for (int count = static_cast<int>(ends.size()) - 1; count >= token.MinCount; --count)
            if (done(p, ends[static_cast<std::size_t>(count)], count)) return true;
        return false;
    }

    bool StartGroup(const Frame& frame, TToken& group, const DocPosition& p) {
        const Frame next{frame.tokens, frame.index + 1, frame.parent, frame.group, frame.groupCount, frame.repetitionStart};
        group.MatchStart = p;
        // An optional group has "skip it" as one more alternative: tried first when the group is
        // not greedy, last when it is.
        if (group.MinCount <= 0 && !group.Greedy) {
            group.MatchEnd = p;
            group.Count = 0;
            if (Run(next, p)) return true;
        }
        // The parent is this frame and not the one after the group: OutsideIndex needs the group's
        // own index, and EndOfSequence adds the 1 itself.
        const Frame body{&group.Tokens, 0, &frame, &group, 1, p};
        if (Run(body, p)) return true;
        if (group.MinCount <= 0 && group.Greedy) {
            group.MatchStart = group.MatchEnd = p;
            group.Count = 0;
            return Run(next, p);
        }
        return false;
    }

    // One repetition of a group's body ended at p (or the root matched to p).
    bool EndOfSequence(const Frame& frame, const DocPosition& p) {
        if (!frame.group) {
            // A pattern whose parts are all optional would otherwise match at every position
            // without taking anything.
            if (model::PositionsEqual(p, attemptStart_)) return false;  // the whole match may not be empty
            root_.MatchStart = attemptStart_;
            root_.MatchEnd = p;
            return true;
        }
        TToken& group = *frame.group;
        // A repetition that matched nothing cannot lead anywhere new.
        if (model::PositionsEqual(p, frame.repetitionStart) && frame.groupCount > group.MinCount) return false;
        const Frame& owner = *frame.parent;
        const Frame next{owner.tokens, owner.index + 1, owner.parent, owner.group, owner.groupCount, owner.repetitionStart};
        // This is the start of the first repetition, so the group's match spans all of them. It is
        // kept aside because trying a further repetition first may run on into an outer group that
        // repeats and enters this group again, which overwrites it.
        const DocPosition start = group.MatchStart;
        auto finish = [&] {
            group.MatchStart = start;
            group.MatchEnd = p;
            group.Count = frame.groupCount;
            return Run(next, p);
        };
        const Frame again{&group.Tokens, 0, frame.parent, &group, frame.groupCount + 1, p};
        // A further repetition has to stay within the maximum and follow one that took something.
        const bool canRepeat = frame.groupCount < group.MaxCount && !model::PositionsEqual(p, frame.repetitionStart);
        if (!group.Greedy) {
            if (frame.groupCount >= group.MinCount && finish()) return true;
            return canRepeat && Run(again, p);
        }
        // Greedy groups repeat first and continue behind the group only when that fails; the other
        // kind does it in the opposite order.
        if (canRepeat && Run(again, p)) return true;
        return frame.groupCount >= group.MinCount && finish();
    }

    model::TDoc& doc_;
    TToken& root_;
    bool exact_ = false;
    bool backward_ = false;
    bool skipSoft_ = true;
    int editableEnd_ = 0;
    // Besides marking where the match begins, this fixes the story that Normalize keeps to and
    // lets EndOfSequence refuse an empty match.
    DocPosition attemptStart_{};
    std::uint32_t steps_ = 0;
    model::CharFormat chars_{};
    model::ParFormat paragraph_{};
    bool hasChars_ = false;
    bool hasParagraph_ = false;
};

}  // namespace

void SetSearchHooks(TSearchHooks newHooks) { hooks = std::move(newHooks); }
bool& QuietMatching() { return quietMatching; }
std::uint64_t& LastPumpTick() { return lastPumpTick; }

bool IsPositionInScope(model::TDoc& document, const DocPosition& position) {
    // With no scope set and no collapsed ranges every position is allowed; otherwise one of the
    // scope's ranges must touch it. An empty scope then allows nothing.
    if (document.searchScopeMode == 0 && document.UpdateCollapsedRanges() == 0) return true;
    const model::TCompoundFragment& scope = document.searchScope;
    for (int i = 0; i < scope.Count(); ++i)
        if (model::RangeTouchesPosition(position, scope.GetRange(i))) return true;
    return false;
}

bool MatchAt(model::TDoc& document, TToken& root, const DocPosition& position) {
    Matcher matcher(document, root);
    // An origin behind the last paragraph lets MayStart hold everywhere, even when the search
    // options say backward.
    matcher.origin = DocPosition{document.ParagraphCount(), 0, 0, 0};
    return matcher.Attempt(position);
}

void SearchFrom(model::TDoc& document, const DocPosition& start, SearchResult& result, std::uint64_t deadline,
                int progressBase, bool showProgress, const DocPosition& origin) {
    result = SearchResult{};
    TToken& root = FindRoot();
    Matcher matcher(document, root);
    matcher.origin = origin;
    matcher.deadline = deadline;
    const bool backward = FindOptions() & kFindBackward;
    int firstScope = 0;
    int lastScope = document.ParagraphCount() - 1;
    // A scope that was never set (one empty range) stands for the whole document.
    if (document.searchScope.Count() > 0 && !model::IsFragmentEmpty(&document.searchScope)) {
        // The first range's start and the last range's end bound the walk, which takes the ranges
        // to be in document order. Positions between ranges are still visited and turned down by
        // IsPositionInScope.
        firstScope = document.searchScope.GetRange(0).start.paragraph;
        lastScope = document.searchScope.Last().end.paragraph;
    }
    DocPosition at = start;
    auto cancelled = [] { return SearchCancelled(); };
    for (;;) {
        if (!backward && (at.paragraph > lastScope || at.paragraph >= document.ParagraphCount() || cancelled())) break;
        if (backward && at.paragraph < std::max(firstScope, 0)) break;
        // A backward step into a paragraph of length 0 gives offset -1, which is skipped here and
        // not handed to the matcher.
        if (at.offset >= 0 && at.paragraph >= 0 && at.paragraph < document.ParagraphCount() && matcher.Attempt(at) &&
            IsPositionInScope(document, root.MatchStart) && IsPositionInScope(document, root.MatchEnd)) {
            DocPosition selStart = root.MatchStart;
            DocPosition selEnd = root.MatchEnd;
            // The context has to match but is not selected. With ContextStart 2 and ContextEnd 5
            // the selection runs from the start of token 2 to the end of token 4; when no token
            // follows the leading context, the selection is empty.
            const auto count = static_cast<std::int32_t>(root.Tokens.size());
            if (root.ContextStart != kNoContext && root.ContextStart > 0)
                selStart = root.ContextStart >= count ? root.MatchEnd
                                                      : root.Tokens[static_cast<std::size_t>(root.ContextStart)]->MatchStart;
            if (root.ContextEnd != kNoContext && root.ContextEnd > 0)
                selEnd = root.Tokens[static_cast<std::size_t>(root.ContextEnd - 1)]->MatchEnd;
            // Optional hyphens at either edge were only passed over, so they are left out of the
            // selection.
            if (SkipSoftHyphens()) {
                auto charAt = [&](const DocPosition& p) {
                    const std::u16string& text = document.Paragraph(p.paragraph)->WideText();
                    return p.offset < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(p.offset)] : u'\0';
                };
                while (model::PositionBefore(selStart, selEnd) && charAt(selStart) == PatternCode::OptionalHyphen) ++selStart.offset;
                while (model::PositionBefore(selStart, selEnd) && selEnd.offset > 0 &&
                       charAt(DocPosition{selEnd.paragraph, selEnd.offset - 1, 0, 0}) == PatternCode::OptionalHyphen)
                    --selEnd.offset;
                // An end at the start of a paragraph is rewritten as the end of the one before it,
                // so the selection does not reach into a paragraph of which it holds nothing.
                if (selEnd.offset == 0 && selEnd.paragraph > selStart.paragraph) {
                    --selEnd.paragraph;
                    selEnd.offset = document.ParLength(selEnd.paragraph);
                }
            }
            // An empty selection, such as a match of context alone, is no result, and the walk
            // goes on.
            if (model::PositionBefore(selStart, selEnd)) {
                result.Found = true;
                result.SelStart = selStart;
                result.SelEnd = selEnd;
                result.StopAt = selEnd;
                // The whole match with its context is kept here, while the result holds only the
                // part to select.
                document.lastMatchRange = model::DocRange{root.MatchStart, root.MatchEnd};
                return;
            }
        }
        if (matcher.stopped) break;
        if (!backward) {
            if (at.offset >= document.ParLength(at.paragraph)) {
                at = DocPosition{at.paragraph + 1, 0, 0, 0};
                if (showProgress && hooks.Progress) hooks.Progress(at.paragraph - firstScope);
                // The deadline is looked at only between paragraphs, so StopAt is then the start
                // of a paragraph not yet searched.
                if (deadline && GetTickCount64() >= deadline) break;
            } else {
                ++at.offset;
            }
        } else if (at.offset <= 0) {
            if (at.paragraph - 1 < 0) {
                // Paragraph -1 in StopAt shows that a backward search has used up the document.
                at.paragraph = -1;
                break;
            }
            at = DocPosition{at.paragraph - 1, document.ParLength(at.paragraph - 1) - 1, 0, 0};
            // The paragraph number falls while the reported value rises: with a base of 10 and a
            // first paragraph of 0, paragraph 7 reports 3.
            if (showProgress && hooks.Progress) hooks.Progress(progressBase + firstScope - at.paragraph);
        } else {
            --at.offset;
        }
    }
    // Reached only without a hit: the end of the range, a cancel or the deadline. Found is still
    // false, and StopAt tells how far the walk came.
    result.StopAt = at;
}

}  // namespace proofing
