/*
 * Changes letters and fonts in document ranges while every character keeps its position.
 * ConvertText settles the ranges and the settings of the mode, then hands the affected part of
 * each paragraph to ConvertParagraphPart. That function reads the tagged stream into bytes with
 * their languages, converts them through the layout services or ConvertCase, and builds a second
 * stream with the same number of characters. A stream that differs replaces the old one through an
 * undoable swap. The layout services and the elision query are shared state installed from
 * outside; until then, defaults answer for them.
 */
#include "editing/TextConversion.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "editing/EditingHost.h"
#include "editing/FormattedText.h"
#include "editing/UndoHistory.h"
#include "editing/Formatting.h"
#include "editing/SubOperations.h"
#include "framework/CodePages.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "platform/Nls.h"
#include "platform/ServicePorts.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;

namespace {

KeyboardLayoutServices noLayouts;
// Points at the empty default or at the installed object, never at null, so the conversion uses it
// without a check. An installed object must outlive its use here.
KeyboardLayoutServices* layoutServices = &noLayouts;
ElisionLanguageQuery elisionQuery = nullptr;

constexpr LCID kFallbackLocale = 0x0409;

bool Elides(LANGID language) { return elisionQuery && elisionQuery(language); }

// Maps one byte to one byte. When neither the language nor the fallback gives exactly one, the
// byte comes back unchanged, so a case change cannot alter the length of the text.
std::uint8_t MapCase(std::uint8_t code, LANGID language, bool upper) {
    const DWORD flags = upper ? LCMAP_UPPERCASE : LCMAP_LOWERCASE;
    const char in = static_cast<char>(code);
    char out = in;
    // A language the platform does not know (none set, not proofed) maps as English.
    if (LCMapStringA(language, flags, &in, 1, &out, 1) != 1 && LCMapStringA(kFallbackLocale, flags, &in, 1, &out, 1) != 1)
        return code;
    return static_cast<std::uint8_t>(out);
}

// ASCII is decided directly. Higher bytes mean different characters in different code pages, so
// they are first decoded with the page of their language, or 1252 when it has none; a byte that
// does not decode to exactly one character is no letter.
bool IsAlphaNumeric(std::uint8_t code, LANGID language) {
    if (code < 128)
        return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
    UINT codePage = CodePageOfLocale(language);
    if (codePage == 0)
        codePage = 1252;
    const std::u16string wide = AnsiToWideCP(std::string(1, static_cast<char>(code)), codePage);
    return wide.size() == 1 && IsCharAlphaNumericW(wide[0]);
}

// The straight apostrophe, the grave accent and the two curly single quotes of the Windows code
// pages all count.
bool IsApostrophe(std::uint8_t code) { return code == 0x27 || code == 0x60 || code == 0x91 || code == 0x92; }
bool IsSentenceEnd(std::uint8_t code) { return code == '.' || code == '!' || code == '?'; }

}  // namespace

void SetKeyboardLayoutServices(KeyboardLayoutServices* services) {
    layoutServices = services ? services : &noLayouts;
}
QUILLORA_SERVICE_PORT(SetKeyboardLayoutServices, layoutServices != &noLayouts);

void SetElisionLanguageQuery(ElisionLanguageQuery query) { elisionQuery = query; }
QUILLORA_SERVICE_PORT(SetElisionLanguageQuery, elisionQuery != nullptr);

// Decisions are read from text and results go to out, so a letter already converted cannot
// influence how later words or sentences are judged. The flags and languages must have one entry
// for each byte of text. An unknown mode returns the text as it came.
std::string ConvertCase(const std::string& text, const std::vector<bool>& wide, const std::vector<LANGID>& languages,
                        int mode) {
    const int n = static_cast<int>(text.size());
    std::string out = text;
    auto code = [&](int i) { return static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]); };
    // Also false outside the text, which lets the word and sentence scans look one place past
    // either end.
    auto isText = [&](int i) { return i >= 0 && i < n && !wide[static_cast<std::size_t>(i)]; };
    auto lang = [&](int i) { return languages[static_cast<std::size_t>(i)]; };
    auto alnum = [&](int i) { return isText(i) && IsAlphaNumeric(code(i), lang(i)); };
    auto upper = [&](int i) { return MapCase(code(i), lang(i), true); };
    auto lower = [&](int i) { return MapCase(code(i), lang(i), false); };
    auto set = [&](int i, std::uint8_t value) { out[static_cast<std::size_t>(i)] = static_cast<char>(value); };

    if (mode == ConvertMode::UpperCase || mode == ConvertMode::LowerCase || mode == ConvertMode::InvertCase) {
        for (int i = 0; i < n; ++i) {
            if (!isText(i))
                continue;
            if (mode == ConvertMode::UpperCase)
                set(i, upper(i));
            else if (mode == ConvertMode::LowerCase)
                set(i, lower(i));
            else
                set(i, lower(i) == code(i) ? upper(i) : lower(i));
        }
        return out;
    }
    if (mode != ConvertMode::SentenceCase && mode != ConvertMode::HeadingCase)
        return out;

    // Words: runs of letters and digits; an apostrophe between two of them belongs to the word
    // unless the language elides (l'homme is two words).
    std::vector<int> wordStart(static_cast<std::size_t>(n), -1);
    std::vector<int> wordEnd(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n;) {
        if (!alnum(i)) {
            ++i;
            continue;
        }
        int end = i;
        // The apostrophe needs a letter or digit on both sides: in "don't" it joins one word,
        // while the closing quote in "dogs' " ends the word before it. The word is stored as
        // [start, end) for each of its characters, and -1 marks those outside words.
        while (end < n && (alnum(end) || (isText(end) && IsApostrophe(code(end)) && !Elides(lang(end)) &&
                                          alnum(end - 1) && alnum(end + 1))))
            ++end;
        for (int k = i; k < end; ++k) {
            wordStart[static_cast<std::size_t>(k)] = i;
            wordEnd[static_cast<std::size_t>(k)] = end;
        }
        i = end;
    }
    // Upper-casing changes none of the characters in [from, to).
    auto allUpper = [&](int from, int to) {
        for (int k = from; k < to; ++k)
            if (isText(k) && upper(k) != code(k))
                return false;
        return true;
    };

    for (int start = 0; start < n;) {
        // A sentence runs to its closing marks, when something other than a letter or digit
        // follows them (3.5 does not end one).
        int end = start;
        while (end < n) {
            if (isText(end) && IsSentenceEnd(code(end))) {
                // A run of marks is taken as a whole, so "?!" or "..." closes one sentence. In
                // "3.5" the character after the run is a digit, and the scan goes on behind the
                // mark. Either way end moves forward, so the outer loop cannot stall.
                int after = end;
                while (after < n && isText(after) && IsSentenceEnd(code(after)))
                    ++after;
                if (!alnum(after)) {
                    end = after;
                    break;
                }
                end = after;
                continue;
            }
            ++end;
        }
        int leadEnd = start;
        while (leadEnd < end && wordStart[static_cast<std::size_t>(leadEnd)] < 0 && !alnum(leadEnd))
            ++leadEnd;
        // Judged once for the whole sentence. In a sentence with lower-case letters a capitalised
        // word is taken as deliberate and kept; in one that is all capitals that tells nothing, so
        // its words are lowered as well.
        const bool sentenceUpper = allUpper(leadEnd, end);
        if (mode == ConvertMode::SentenceCase) {
            bool capitalSet = false;
            for (int i = leadEnd; i < end; ++i) {
                if (!isText(i))
                    continue;
                if (!capitalSet) {
                    if (alnum(i)) {
                        set(i, upper(i));
                        capitalSet = true;
                    }
                    continue;
                }
                const int ws = wordStart[static_cast<std::size_t>(i)];
                // The first letter of a later word stays as typed, and a word all in capitals is
                // left alone. So "hELLO World NATO" becomes "Hello World NATO", while "HELLO
                // WORLD" becomes "Hello world".
                const bool inMixedWord = ws >= 0 && ws != i && !allUpper(ws, wordEnd[static_cast<std::size_t>(i)]);
                if (sentenceUpper || inMixedWord)
                    set(i, lower(i));
            }
        } else {
            for (int i = start; i < end;) {
                const int ws = wordStart[static_cast<std::size_t>(i)];
                if (ws < 0) {
                    ++i;
                    continue;
                }
                const int we = std::min(wordEnd[static_cast<std::size_t>(i)], end);
                // "the NATO rOLE" becomes "The NATO Role", but "THE NATO ROLE" becomes "The Nato
                // Role". A leading digit uses up the capital, so "3rd" stays as it is.
                if (sentenceUpper || !allUpper(ws, we)) {
                    bool capitalSet = false;
                    for (int k = i; k < we; ++k) {
                        if (!capitalSet && alnum(k)) {
                            set(k, upper(k));
                            capitalSet = true;
                        } else if (capitalSet) {
                            set(k, lower(k));
                        }
                    }
                }
                i = we;
            }
        }
        start = end;
    }
    return out;
}

namespace {

struct Conversion {
    int mode = 0;
    int source = 0, target = 0;  // layout indexes, mode 0
    // Below zero means the fonts stay as they are, which holds for the case changes.
    std::int32_t charset = -1;   // modes 0 and 6
};

// Returns the font given when there is no set to change to, no family name or no matching font, so
// callers find out whether a change is needed by comparing the two numbers.
std::int32_t FontForCharset(std::int32_t font, std::int32_t charset) {
    if (charset < 0 || font < 0)
        return font;
    FontChoiceServices& fonts = CurrentFontChoiceServices();
    const std::u16string family = fonts.FamilyOfDocFont(font);
    if (family.empty())
        return font;
    const std::int32_t replaced = fonts.DocFontFor(family, charset);
    return replaced >= 0 ? replaced : font;
}

// A paragraph's stream exchanged for another of the same text and objects (converted letters,
// other fonts); undo and redo swap the two.
class TSwapParagraphStreamOperation : public TSubOperation {
public:
    TSwapParagraphStreamOperation(int paragraph, std::string stream) : paragraph_(paragraph), stream_(std::move(stream)) {}
    void Undo(TDoc& document) override { Swap(document); }
    void Redo(TDoc& document) override { Swap(document); }

private:
    // Each call leaves the stream it replaced in stream_, so the same exchange serves both
    // directions. The current bytes are copied before SetStream, as the view refers to the stream
    // being replaced. Shapes and the change mark are brought up to date only once the new stream
    // is in place.
    void Swap(TDoc& document) {
        if (paragraph_ < 0 || paragraph_ >= document.ParagraphCount())
            return;
        model::TPar& paragraph = *document.Paragraph(paragraph_);
        std::string current(paragraph.Stream().View());
        paragraph.SetStream(stream_.data(), static_cast<int>(stream_.size()));
        stream_ = std::move(current);
        paragraph.StreamChanged();
        ReanchorShapes(document, paragraph_, paragraph_);
        document.MarkChangedFromParagraph(paragraph_);
    }
    int paragraph_;
    std::string stream_;
};

// Writes seven bytes: a zero, the type, the value with its lowest byte first, and a closing one.
// The value 0x0102 is stored as 02 01 00 00.
void AppendTag(std::string& out, int type, std::uint32_t value) {
    out += '\0';
    out += static_cast<char>(type);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    out += '\1';
}

// Converts the characters from..to of one paragraph (its end mark never among them) as one
// executed step: text bytes by the mode, and for modes 0 and 6 the fonts in force, which take
// the target character set; the text after the range keeps its font.
void ConvertParagraphPart(TDoc& document, int p, int from, int to, const Conversion& conversion) {
    // Works in two passes over the same stream, the first to collect and the second to write. Both
    // must count alike: a text byte or a character tag is one position, a formatting tag is none.
    // That is what makes chars - from the right index into the converted bytes.
    model::TPar& paragraph = *document.Paragraph(p);
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    const bool fonts = conversion.charset >= 0;

    // The characters of the range with the language in force at each.
    struct PartChar {
        bool text;  // a text byte (not a tag) that conversion may change
        std::uint8_t byte;
        LANGID language;
    };
    std::vector<PartChar> part;
    auto language = static_cast<LANGID>(model::DefaultCharFormat()[model::CharSlot::Language]);
    int chars = 0;
    // Starts at the beginning of the paragraph, not at from, because the language in force there
    // may be set by a tag much earlier.
    for (int pos = 0; pos < size && chars < to;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            for (int k = 0; k < length && chars < to; ++k, ++chars)
                if (chars >= from)
                    part.push_back({data[pos + k] >= 32, data[pos + k], language});
        } else if (length == model::kTagSize) {
            const int type = data[pos + 1];
            if (type == model::CharSlot::Language)
                language = static_cast<LANGID>(model::TagValueAt(data, pos));
            else if (model::TagInSet(model::kCharacterTags, type)) {
                if (chars >= from)
                    part.push_back({false, 0, language});
                ++chars;
            }
        }
        pos += length;
    }

    std::vector<std::uint8_t> converted(part.size());
    for (std::size_t i = 0; i < part.size(); ++i)
        converted[i] = part[i].byte;
    if (conversion.mode == ConvertMode::KeyboardLayouts) {
        for (std::size_t i = 0; i < part.size(); ++i)
            if (part[i].text) {
                const std::uint8_t c = layoutServices->ConvertChar(part[i].byte, conversion.source, conversion.target);
                // A control byte must not enter the text; a zero in particular would be read as
                // the start of a tag.
                converted[i] = c < 32 ? ' ' : c;
            }
    } else if (conversion.mode != ConvertMode::FontCharset) {
        std::string text;
        std::vector<bool> wide;
        std::vector<LANGID> languages;
        for (const PartChar& c : part) {
            // Tags and control bytes are passed as spaces flagged wide. They keep their places in
            // the line of characters and separate words, and their results are not copied back.
            text += c.text ? static_cast<char>(c.byte) : ' ';
            wide.push_back(!c.text);
            languages.push_back(c.language);
        }
        const std::string cased = ConvertCase(text, wide, languages, conversion.mode);
        for (std::size_t i = 0; i < part.size(); ++i)
            if (part[i].text)
                converted[i] = static_cast<std::uint8_t>(cased[i]);
    }

    // The new stream: the same items, converted bytes, and font tags for the target set.
    std::string out;
    out.reserve(static_cast<std::size_t>(size) + 16);
    bool changed = false;
    auto font = static_cast<std::int32_t>(model::DefaultCharFormat()[model::CharSlot::Font]);
    bool started = false, ended = false, fontChanged = false;
    // The font in force at the start of the range was set before it, where its tag must not
    // change. So a tag with the replacement goes directly before the first character: for
    // positions 3 to 6 and font 2 replaced by 5, font 5 is written before character 3.
    auto beforeCharacter = [&](int c) {
        if (c == from && !started) {
            started = true;
            if (fonts) {
                const std::int32_t replaced = FontForCharset(font, conversion.charset);
                if (replaced != font) {
                    AppendTag(out, model::CharSlot::Font, static_cast<std::uint32_t>(replaced));
                    fontChanged = true;
                }
            }
        }
    };
    // Completes the pair: in that example font 2 returns after character 5. The font restored is
    // the last one read from the original stream, so a font change inside the range still governs
    // the text behind it.
    auto afterCharacter = [&](int c) {
        if (c + 1 == to && !ended) {
            ended = true;
            if (fontChanged)
                AppendTag(out, model::CharSlot::Font, static_cast<std::uint32_t>(font));
        }
    };
    chars = 0;
    for (int pos = 0; pos < size;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            for (int k = 0; k < length; ++k, ++chars) {
                beforeCharacter(chars);
                std::uint8_t byte = data[pos + k];
                if (chars >= from && chars < to && byte != converted[static_cast<std::size_t>(chars - from)]) {
                    byte = converted[static_cast<std::size_t>(chars - from)];
                    changed = true;
                }
                out += static_cast<char>(byte);
                afterCharacter(chars);
            }
        } else if (length == model::kTagSize) {
            const int type = data[pos + 1];
            std::uint32_t value = model::TagValueAt(data, pos);
            if (model::TagInSet(model::kCharacterTags, type)) {
                beforeCharacter(chars);
                out.append(reinterpret_cast<const char*>(data + pos), static_cast<std::size_t>(length));
                afterCharacter(chars);
                ++chars;
            } else {
                if (type == model::CharSlot::Font) {
                    font = static_cast<std::int32_t>(value);
                    // Font tags inside the range are rewritten on the spot; those before or after
                    // it go out with their own value. The font variable keeps the original number
                    // in both cases.
                    if (fonts && started && !ended) {
                        const std::int32_t replaced = FontForCharset(font, conversion.charset);
                        fontChanged = fontChanged || replaced != font;
                        value = static_cast<std::uint32_t>(replaced);
                    }
                }
                AppendTag(out, type, value);
            }
        } else {
            out.append(reinterpret_cast<const char*>(data + pos), static_cast<std::size_t>(length));
        }
        pos += length;
    }
    // With no byte and no font changed, no step is executed and the paragraph keeps its stream.
    if (changed || fontChanged)
        (new TSwapParagraphStreamOperation(p, std::move(out)))->Execute(document);
}

// The range's end never takes a paragraph end mark.
void PullBackEnd(TDoc& document, DocRange& range) {
    DocPosition& end = range.end;
    if (end.paragraph > range.start.paragraph && end.offset == 0) {
        --end.paragraph;
        end.offset = std::max(0, document.ParLength(end.paragraph) - 1);
    } else if (end.offset >= document.ParLength(end.paragraph)) {
        end.offset = std::max(0, document.ParLength(end.paragraph) - 1);
    }
    if (end.paragraph == range.start.paragraph && end.offset < range.start.offset)
        end.offset = range.start.offset;
}

DocRange WordRange(TDoc& document, const DocPosition& at) {
    model::TextSpan span{};
    document.GetWordAt(at, span);
    return DocRange{span.position, {span.position.paragraph, span.position.offset + span.length}};
}

DocRange SentenceRange(TDoc& document, DocPosition at) {
    // Asks about the character before the cursor, so that a cursor directly behind a closing mark
    // still belongs to the sentence it ends.
    if (at.offset > 0)
        --at.offset;
    DocRange range{};
    document.GetSentenceRange(at, range);
    return range;
}

bool IsEmpty(const DocRange& range) {
    return range.start.paragraph == range.end.paragraph && range.start.offset == range.end.offset;
}

}  // namespace

void ConvertText(TDoc& document, const model::TCompoundFragment* fragment, const DocRange* range, int mode,
                 std::int32_t flags, const void* choice) {
    if (mode < ConvertMode::KeyboardLayouts || mode > ConvertMode::FontCharset || document.ParagraphCount() == 0)
        return;
    const bool sentences = mode == ConvertMode::SentenceCase;
    std::vector<DocRange> ranges;
    // An explicit range comes first, then the fragment, then the selection. With nothing selected
    // the text at the cursor is used: its sentence for sentence case, its word for the other
    // modes.
    if (range) {
        ranges.push_back(*range);
    } else {
        const model::TCompoundFragment& source = fragment ? *fragment : *document.selection;
        if (!model::IsFragmentEmpty(&source)) {
            for (int i = 0; i < source.Count(); ++i)
                ranges.push_back(source.GetRange(i));
        } else {
            ranges.push_back(sentences ? SentenceRange(document, document.cursor) : WordRange(document, document.cursor));
        }
    }
    // Kept before any step runs, as the conversion and formatting below may move both. The early
    // exits inside the loop are breaks, so the code after it still restores the cursor and
    // releases the fragment.
    const DocPosition keptCursor = document.cursor;
    model::TCompoundFragment* keptSelection = model::AcquireFragment();
    keptSelection->Assign(*document.selection);

    Conversion conversion;
    conversion.mode = mode;
    bool prepared = false;
    for (DocRange& r : ranges) {
        if (IsEmpty(r) && (Host().EditFlags() & 0x80)) {
            r = sentences ? SentenceRange(document, r.start) : WordRange(document, r.start);
            // The range now covers a word that the caller had not selected, so the request to
            // restore the selection is dropped.
            if (!sentences)
                flags &= ~kConvertRestoreSelection;
        }
        // The settings are worked out at the first range and serve all the others, so the layout
        // dialog appears at most once.
        if (!prepared) {
            prepared = true;
            if (mode == ConvertMode::KeyboardLayouts) {
                layoutServices->Reload();
                const int count = layoutServices->Count();
                if (count < 2) {
                    Host().ShowInformation(std::string("The \"") + OperationKindName(OperationKind::KeyboardLayouts) +
                                           "\" operation requires at least two keyboard layouts to be installed.");
                    break;
                }
                LayoutChoice given;
                if (choice)
                    given = *static_cast<const LayoutChoice*>(choice);
                int source = given.source, target = given.target;
                if (given.kind != 2) {
                    source = layoutServices->CurrentIndex();
                    if (given.kind == 1) {
                        const std::int32_t language = document.cursorFormat[model::CharSlot::Language];
                        const int byLanguage = language == model::kMixed ? -1 : layoutServices->IndexOfLanguage(language);
                        if (byLanguage >= 0)
                            source = byLanguage;
                    }
                    // The proposed target is the layout before the source, wrapping round: with
                    // three layouts, source 2 gives 1 and source 0 gives 2.
                    target = source > 0 ? source - 1 : count - 1;
                    if (given.kind == 1 && !layoutServices->ChooseLayouts(document, source, target))
                        break;
                }
                // Covers indexes from the caller and from the dialog alike; a pair outside the
                // list ends the operation before any text is changed.
                if (source < 0 || source >= count || target < 0 || target >= count)
                    break;
                conversion.source = source;
                conversion.target = target;
                conversion.charset = layoutServices->Charset(target);
            } else if (mode == ConvertMode::FontCharset) {
                const std::int32_t value = choice ? *static_cast<const std::int32_t*>(choice) : 0;
                // A value of -1251 becomes code page 1251. The negation is done unsigned because
                // the smallest int32 has no positive counterpart.
                conversion.charset = value < 0 ? static_cast<std::int32_t>(CharsetOfCodePage(0u - static_cast<UINT>(value)))
                                               : static_cast<std::int32_t>(CharsetOfLocale(static_cast<DWORD>(value), true));
            }
        }
        if (r.start.paragraph < 0 || r.end.paragraph >= document.ParagraphCount())
            continue;
        PullBackEnd(document, r);
        if (IsEmpty(r))
            continue;
        for (int p = r.start.paragraph; p <= r.end.paragraph; ++p) {
            const int from = p == r.start.paragraph ? r.start.offset : 0;
            // The paragraph end mark stays out.
            const int to = p == r.end.paragraph ? r.end.offset : document.ParLength(p) - 1;
            if (to <= from)
                continue;
            ConvertParagraphPart(document, p, from, to, conversion);
        }
        // The converted text is now in the language of the target layout, which is the low word of
        // its handle. The range r still fits, because the conversion keeps the number of
        // characters and font tags take no position.
        if (mode == ConvertMode::KeyboardLayouts) {
            model::CharFormat language = model::AllMixedCharFormat();
            language[model::CharSlot::Language] =
                static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(layoutServices->Handle(conversion.target)) & 0xFFFF);
            FormatCharacters(document, nullptr, &r, language, kFormatNoSelectionRestore);
            layoutServices->Activate(conversion.target);
        }
    }
    document.cursor = keptCursor;
    // The cursor is set here as well as in the document, so the actions that follow the operation
    // work with the same position. Without the restore flag the selection ends up empty.
    model::TPostActions& post = document.GetPostActions();
    post.cursor = keptCursor;
    if (flags & kConvertRestoreSelection)
        post.selection->Assign(*keptSelection);
    else
        model::ResetFragment(*post.selection);
    model::ReleaseFragment(keptSelection);
}

namespace {

void ConvertTextAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<ConvertTextArguments*>(arguments))
        ConvertText(document, args->fragment, args->range, args->mode, args->flags, args->choice);
}

}  // namespace

void InstallTextConversion() { SetActionRoutine(EditAction::ConvertText, ConvertTextAction); }

}  // namespace editing
