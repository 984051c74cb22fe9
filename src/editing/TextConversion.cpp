#include "editing/TextConversion.h"

#include <algorithm>
#include <vector>

#include "editing/DeleteText.h"
#include "editing/EditingHost.h"
#include "editing/FormattedText.h"
#include "editing/Formatting.h"
#include "editing/Typing.h"
#include "framework/CodePages.h"
#include "model/Paragraph.h"
#include "platform/Nls.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;

namespace {

KeyboardLayoutServices noLayouts;
KeyboardLayoutServices* layoutServices = &noLayouts;
ElisionLanguageQuery elisionQuery = nullptr;

constexpr LCID kFallbackLocale = 0x0409;

bool Elides(LANGID language) { return elisionQuery && elisionQuery(language); }

std::uint8_t MapCase(std::uint8_t code, LANGID language, bool upper) {
    const DWORD flags = upper ? LCMAP_UPPERCASE : LCMAP_LOWERCASE;
    const char in = static_cast<char>(code);
    char out = in;
    // A language the platform does not know (none set, not proofed) maps as English.
    if (LCMapStringA(language, flags, &in, 1, &out, 1) != 1 && LCMapStringA(kFallbackLocale, flags, &in, 1, &out, 1) != 1)
        return code;
    return static_cast<std::uint8_t>(out);
}

bool IsAlphaNumeric(std::uint8_t code, LANGID language) {
    if (code < 128)
        return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
    UINT codePage = CodePageOfLocale(language);
    if (codePage == 0)
        codePage = 1252;
    const std::u16string wide = AnsiToWideCP(std::string(1, static_cast<char>(code)), codePage);
    return wide.size() == 1 && IsCharAlphaNumericW(wide[0]);
}

bool IsApostrophe(std::uint8_t code) { return code == 0x27 || code == 0x60 || code == 0x91 || code == 0x92; }
bool IsSentenceEnd(std::uint8_t code) { return code == '.' || code == '!' || code == '?'; }

}  // namespace

void SetKeyboardLayoutServices(KeyboardLayoutServices* services) {
    layoutServices = services ? services : &noLayouts;
}

void SetElisionLanguageQuery(ElisionLanguageQuery query) { elisionQuery = query; }

std::string ConvertCase(const std::string& text, const std::vector<bool>& wide, const std::vector<LANGID>& languages,
                        int mode) {
    const int n = static_cast<int>(text.size());
    std::string out = text;
    auto code = [&](int i) { return static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]); };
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
    std::int32_t charset = -1;   // modes 0 and 6
};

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

void AppendTag(std::string& out, int type, std::uint32_t value) {
    out += '\0';
    out += static_cast<char>(type);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    out += '\1';
}

std::uint32_t TagValue(const std::string& block, std::size_t pos) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(block[pos + 2 + static_cast<std::size_t>(i)])) << (8 * i);
    return value;
}

// The block of range with every text byte converted; 16-bit characters, specials and objects
// are tags and stay as they are.
std::string ConvertedBlock(TDoc& document, const DocRange& range, const Conversion& conversion, int& paragraphEnds) {
    const std::string block = BlockOfRange(document, range, paragraphEnds);
    const bool fonts = conversion.mode == ConvertMode::KeyboardLayouts || conversion.mode == ConvertMode::FontCharset;
    std::string out;
    out.reserve(block.size() + 16);
    struct PartChar {
        std::size_t at;
        bool text;
        LANGID language;
    };
    std::vector<PartChar> part;
    auto flushPart = [&] {
        if (conversion.mode >= ConvertMode::UpperCase && conversion.mode <= ConvertMode::HeadingCase && !part.empty()) {
            std::string text;
            std::vector<bool> wide;
            std::vector<LANGID> languages;
            for (const PartChar& c : part) {
                text += c.text ? out[c.at] : ' ';
                wide.push_back(!c.text);
                languages.push_back(c.language);
            }
            const std::string converted = ConvertCase(text, wide, languages, conversion.mode);
            for (std::size_t i = 0; i < part.size(); ++i)
                if (part[i].text)
                    out[part[i].at] = converted[i];
        }
        part.clear();
    };

    int paragraph = range.start.paragraph;
    int offset = range.start.offset;
    bool partStart = true;
    LANGID language = 0;
    for (std::size_t pos = 0; pos < block.size();) {
        if (partStart) {
            partStart = false;
            language = document.GetLanguageAt(paragraph, offset);
            if (fonts) {
                model::CharFormat attrs{};
                document.GetCharAttrsInParagraph(paragraph, offset, attrs);
                const std::int32_t font = attrs[model::CharSlot::Font];
                const std::int32_t replaced = FontForCharset(font, conversion.charset);
                if (replaced != font)
                    AppendTag(out, model::CharSlot::Font, static_cast<std::uint32_t>(replaced));
            }
        }
        const auto byte = static_cast<std::uint8_t>(block[pos]);
        if (byte == 0 && pos + model::kTagSize <= block.size()) {
            const int type = static_cast<std::uint8_t>(block[pos + 1]);
            std::uint32_t value = TagValue(block, pos);
            if (type == model::CharSlot::Font && fonts)
                value = static_cast<std::uint32_t>(FontForCharset(static_cast<std::int32_t>(value), conversion.charset));
            if (type == model::CharSlot::Language)
                language = static_cast<LANGID>(value);
            if (model::TagInSet(model::kCharacterTags, type))
                part.push_back({out.size(), false, language});
            AppendTag(out, type, value);
            pos += model::kTagSize;
            continue;
        }
        if (byte == static_cast<std::uint8_t>(kBlockParagraphEnd)) {
            flushPart();
            out += block[pos++];
            if (pos < block.size() && block[pos] == kBlockParagraphFormat) {
                const std::size_t length = std::min<std::size_t>(1 + sizeof(model::ParFormat), block.size() - pos);
                out.append(block, pos, length);
                pos += length;
            }
            ++paragraph;
            offset = 0;
            partStart = true;
            continue;
        }
        std::uint8_t converted = byte;
        if (conversion.mode == ConvertMode::KeyboardLayouts && byte >= 32) {
            converted = layoutServices->ConvertChar(byte, conversion.source, conversion.target);
            if (converted < 32)
                converted = ' ';
        }
        part.push_back({out.size(), byte >= 32, language});
        out += static_cast<char>(converted);
        ++pos;
    }
    flushPart();
    return out;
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
    const DocPosition keptCursor = document.cursor;
    model::TCompoundFragment* keptSelection = model::AcquireFragment();
    keptSelection->Assign(*document.selection);

    Conversion conversion;
    conversion.mode = mode;
    bool prepared = false;
    for (DocRange& r : ranges) {
        if (IsEmpty(r) && (Host().EditFlags() & 0x80)) {
            r = sentences ? SentenceRange(document, r.start) : WordRange(document, r.start);
            if (!sentences)
                flags &= ~kConvertRestoreSelection;
        }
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
                    target = source > 0 ? source - 1 : count - 1;
                    if (given.kind == 1 && !layoutServices->ChooseLayouts(document, source, target))
                        break;
                }
                if (source < 0 || source >= count || target < 0 || target >= count)
                    break;
                conversion.source = source;
                conversion.target = target;
                conversion.charset = layoutServices->Charset(target);
            } else if (mode == ConvertMode::FontCharset) {
                const std::int32_t value = choice ? *static_cast<const std::int32_t*>(choice) : 0;
                conversion.charset = value < 0 ? static_cast<std::int32_t>(CharsetOfCodePage(static_cast<UINT>(-value)))
                                               : static_cast<std::int32_t>(CharsetOfLocale(static_cast<DWORD>(value), true));
            }
        }
        if (r.start.paragraph < 0 || r.end.paragraph >= document.ParagraphCount())
            continue;
        PullBackEnd(document, r);
        if (IsEmpty(r))
            continue;
        int paragraphEnds = 0;
        const std::string block = ConvertedBlock(document, r, conversion, paragraphEnds);
        {
            FlagPush keepTags(document, TypingTempFlag::KeepObjectTags);
            ReplaceRangeWithBlock(document, r.start, r.end, block, paragraphEnds, DeleteFlag::KeepLinkedStories);
        }
        if (mode == ConvertMode::KeyboardLayouts) {
            model::CharFormat language = model::AllMixedCharFormat();
            language[model::CharSlot::Language] =
                static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(layoutServices->Handle(conversion.target)) & 0xFFFF);
            FormatCharacters(document, nullptr, &r, language, kFormatNoSelectionRestore);
            layoutServices->Activate(conversion.target);
        }
    }
    document.cursor = keptCursor;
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
