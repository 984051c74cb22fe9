// The document window's typing: characters typed at the cursor or at every insertion point of a
// multiple selection, with their sounds and undo grouping, input-method characters, and
// characters entered by their code (Alt+numeric keypad, Alt+X).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "editing/EditingEntry.h"
#include "editing/FormattedText.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "platform/Keyboard.h"
#include "platform/Nls.h"

namespace docwindow {

namespace {

namespace TypeFlag {
// These numbers index the document's switches. Some are set and read with SetSwitch and Switch,
// others are pushed with PushFlag around an operation and must be popped again in the same
// function.
enum : int {
    NoCaretUpdate = 39,
    KeystrokeScrolling = 40,
    KeepTypingLanguage = 47,
    OvertypeMarks = 48,
    NonDelimiterTyped = 74,
    OperationCommitted = 109,
    NoPostActionRepaint = 110,
    CharacterByCode = 138,
};
}  // namespace TypeFlag

// Characters that type without changing the typing language and font.
bool KeepsTypingLanguage(char16_t c) {
    // The two gaps, 65-90 and 97-122, are the ASCII letters, so a letter may change the typing
    // language while the digits, the space and the ASCII punctuation leave it alone.
    return (c >= 32 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 127) || c == 132 ||
           (c >= 145 && c <= 148) || c == 171 || c == 187;
}

// The typing sound of a key.
int TypingSound(int key) {
    // Returns 0 when the key has no sound of its own. Digits and letters map by their distance
    // from the first of their range, so key 55 gives 12207, and both 67 and 99 give 12102 because
    // the two letter ranges share one set of sounds.
    if (key == 32)
        return 12300;
    if (key >= 48 && key <= 57)
        return 12200 + key - 48;
    if (key >= 65 && key <= 90)
        return 12100 + key - 65;
    // 96 lies just below the second letter range and shares the sound of key 48.
    if (key == 96)
        return 12200;
    if (key >= 97 && key <= 122)
        return 12100 + key - 97;
    return 0;
}

// Code page 437's pictures for the control codes 1-31.
constexpr char16_t kOemPictures[31] = {0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8,
                                       0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA,
                                       0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191,
                                       0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Writes each unit low byte first, so 0x263A becomes 3A 26 and a plain letter 'A' becomes 41 00.
// The result therefore holds zero bytes and has to be used by its length, together with
// InsertFlag::Utf16.
std::string Utf16Bytes(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// Only the ASCII digits and letters count. The arithmetic in ConvertAtCursorByCode depends on
// that, since it computes digit values straight from these three ranges.
bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

// ---- Typing ---------------------------------------------------------------------------------------

bool TDocForm::CharNotification(char16_t code) {
    DocWindowServices& services = GetDocWindowServices();
    if (services.KeysSuspended())
        return false;
    bool handled = false;
    // Control codes up to 31 are not typed here, nor is a character that arrives while an
    // Alt+keypad entry is running; in those cases the result stays false.
    if (IsUsable() && !services.CustomizeMode() && code > 31 && !services.AltNumericEntry()) {
        // Simulated typing has no real key behind it, so the sound key comes from the character.
        // Using 65 for codes above 127 keeps it within the 32-255 that the last branch below
        // requires.
        if (HasFlag(DocFlag::SimulatedTyping))
            SoundKey = code > 127 ? 65 : code;
        else if (SoundKey < 32)
            SoundKey = code;
        if (code >= 0xD800 && code <= 0xDBFF) {
            // The first half of a pair waits for the second.
            pendingHighSurrogate_ = code;
            handled = true;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            // A second half with no first half waiting is reported as handled but types nothing,
            // so half a pair does not reach the text from here.
            if (pendingHighSurrogate_)
                TypeCharacter(std::u16string{pendingHighSurrogate_, code});
            pendingHighSurrogate_ = 0;
            handled = true;
        } else if (SoundKey >= 32 && SoundKey <= 255) {
            // An ordinary character drops a first half that was still waiting, so it cannot join a
            // later, unrelated second half.
            pendingHighSurrogate_ = 0;
            TypeCharacter(std::u16string(1, code));
            handled = true;
        }
    }
    // The sound key survives while a first half waits, because TypeCharacter runs only at the
    // second half and still needs it for the sound and the operation flags.
    if (!pendingHighSurrogate_)
        SoundKey = 0;
    // This runs even when nothing was typed: the character that arrives during an Alt+keypad entry
    // is swallowed by the test above, and the next one types normally.
    services.EndAltNumericEntry();
    return handled;
}

void TDocForm::TypeCharacter(const std::u16string& units) {
    // Takes one UTF-16 unit or one surrogate pair, not an empty string. A warning comes first,
    // then the selections become marks, then one pass runs per mark (or a single pass at the
    // caret). Each pass types the character, may autocorrect, and puts its mark back.
    DocWindowServices& services = GetDocWindowServices();
    model::TDoc& doc = *Doc;
    const char16_t code = units.front();
    // A surrogate pair does not count as a delimiter, because code then holds just its first half.
    const bool delimiter = units.size() == 1 && editing::IsWordDelimiter(code);

    // Warnings.
    bool warned = false;
    // The lock-key warning takes precedence, and the end-of-line warning is tried only when it did
    // not play. The loop below clears both flags, so the warning stays quiet until they are set
    // again.
    if ((HasFlag(DocFlag::CapsLockPressed) || (HasFlag(DocFlag::NumLockPressed) && code >= u'0' && code <= u'9')) &&
        services.HasEventSound(12470)) {
        services.PlayEventSound(12470);
        warned = true;
    } else if (!doc.HasSelection() && services.HasEventSound(12500)) {
        // Near the right edge of a left-aligned or justified line: the end-of-line warning.
        const int alignment = model::GetParFormatAttr(doc.Paragraph(doc.cursor.paragraph)->format, model::ParAttr::Alignment);
        // The layout call works on a copy, so the cursor itself is left as it was.
        model::DocPosition at = doc.cursor;
        if ((alignment == 0 || alignment == 3) && doc.EnsurePositionLaidOut(at, false) && at.line >= 0) {
            layout::TLine* line = layout::LineAt(*doc.Paragraph(at.paragraph), at.line);
            if (line && line->Box) {
                const RECT& insets = line->Box->Insets;
                const int width = doc.TwipsToPixelsX(line->Box->Width() - insets.left - insets.right);
                // Measures to the position one character beyond the cursor, limited to the line.
                // With the cursor at 57 in a line that starts at 50 and holds 60 characters, the
                // index is 57 - 50 + 1 = 8.
                const int after = layout::GetCharXInLine(*line, std::clamp(at.offset - line->CharOffset + 1, 0, line->CharCount));
                // 400 twips are 20 points; both sides of the comparison are in pixels.
                if (width - after <= doc.TwipsToPixelsX(400)) {
                    services.PlayEventSound(12500);
                    warned = true;
                }
            }
        }
    }
    // A warning played without the sound device would be cut off by the typing's own sounds:
    // they stay silent until the character has been taken.
    struct WarningKeptAudible {
        DocWindowServices* services = nullptr;
        ~WarningKeptAudible() {
            if (services)
                services->MuteSounds(false);
        }
    } keepWarning;
    // The pointer is set only when sounds were really muted, so the destructor lifts the muting on
    // every way out of this function and otherwise does nothing.
    if (warned && !services.SoundsOverlap()) {
        services.MuteSounds(true);
        keepWarning.services = &services;
    }

    // Several ranges (or whole cells) become marked insertion points.
    if (doc.selection->Count() > 1 || doc.IsCellSelection(*doc.selection)) {
        // The override is meant for this one operation and is reset straight after it, otherwise
        // later operations would be recorded as text input too.
        doc.operationKindOverride = editing::OperationKind::TextInput;
        doc.PerformOperation(editing::EditAction::BeginMultiSelectionOvertype, nullptr);
        doc.operationKindOverride = editing::kNoKindOverride;
        doc.SetSwitch(TypeFlag::OvertypeMarks, true);
    }
    // The marks stand for the places of a typing over several selections only while that lasts:
    // a click, a key or a command that ended it sends the text to the caret again.
    if (!doc.multiSelectionOvertype)
        doc.SetSwitch(TypeFlag::OvertypeMarks, false);
    std::vector<model::TField*> marks;
    if (doc.Switch(TypeFlag::OvertypeMarks)) {
        // The index is rebuilt before it is read, because the operation above may just have added
        // marks. If none is found, the switch goes off and the text goes to the caret.
        editing::RebuildFieldIndex(doc);
        for (const editing::IndexedObject& entry : editing::FieldIndexOf(doc).objects)
            if (editing::IsOvertypeMark(*entry.field))
                marks.push_back(entry.field);
        if (marks.empty())
            doc.SetSwitch(TypeFlag::OvertypeMarks, false);
    }
    if (!marks.empty()) {
        // These two pushes are matched by PopFlags(2) at the end, where a single cursor placement
        // and repaint serve all the marks.
        doc.PushFlag(TypeFlag::NoPostActionRepaint);
        doc.PushFlag(TypeFlag::NoCaretUpdate);
    }
    const int passes = marks.empty() ? 1 : static_cast<int>(marks.size());
    bool firstOperation = true;
    // Every operation after the first continues the one before, so one undo takes all back.
    auto perform = [&](int action, editing::ActionArguments* arguments, int kind) {
        // An operation counts as the first until one reports that it was committed. One that
        // changed nothing thus does not cause the next to be grouped with whatever stood in the
        // undo history before this character.
        if (firstOperation) {
            if (kind != editing::kNoKindOverride)
                doc.operationKindOverride = static_cast<std::uint8_t>(kind);
            doc.PerformOperation(action, arguments);
            doc.operationKindOverride = editing::kNoKindOverride;
            firstOperation = !doc.Switch(TypeFlag::OperationCommitted);
        } else {
            editing::PerformGrouped(doc, action, arguments, kind);
        }
    };
    // Counts down from the last mark to index 0: three marks give passes 2, 1 and 0. Sounds play
    // only in pass 0, so one keystroke is heard once however many marks there are.
    for (int pass = passes - 1; pass >= 0; --pass) {
        const bool lastPass = pass == 0;
        SetFlags(DocFlag::CapsLockPressed | DocFlag::NumLockPressed, false);
        if (marks.empty() && !delimiter)
            doc.SetSwitch(TypeFlag::NonDelimiterTyped, true);
        model::TField* next = nullptr;
        if (!marks.empty()) {
            // The mark goes and comes back after the typed character.
            model::TField* mark = marks[pass];
            // The replacement copies the instruction while the old mark still exists. The document
            // takes ownership, and next is only a plain pointer to the adopted object, used again
            // when it is inserted at the end of the pass.
            auto owned = std::make_unique<model::TField>();
            owned->kind = model::FieldKind::Bookmark;
            owned->instruction = mark->instruction;
            next = owned.get();
            doc.AdoptObject(std::move(owned));
            model::DocRange range{};
            // The cursor must go to the mark before the mark is removed, since its place can only
            // be found while it is in the text.
            if (editing::GetFieldRange(doc, *mark, range))
                doc.SetCursor(range.start.paragraph, range.start.offset, 0, 0);
            editing::RemoveObjectsArguments remove;
            remove.objects.push_back(mark);
            perform(editing::EditAction::RemoveObjects, &remove, editing::OperationKind::TextInput);
        }
        editing::TypeTextArguments typed;
        typed.text = Utf16Bytes(units);
        typed.flags = editing::InsertFlag::Utf16;
        doc.SetSwitch(TypeFlag::KeystrokeScrolling, true);
        // Cleared just before typing so that the switch read afterwards tells whether this very
        // character was accepted, not an earlier operation.
        doc.SetSwitch(TypeFlag::OperationCommitted, false);
        const bool keepLanguage = units.size() == 1 && KeepsTypingLanguage(code);
        if (keepLanguage)
            doc.PushFlag(TypeFlag::KeepTypingLanguage);
        perform(editing::EditAction::TypeText, &typed, editing::kNoKindOverride);
        if (keepLanguage)
            doc.PopFlag();
        const bool committed = doc.Switch(TypeFlag::OperationCommitted);
        if (committed) {
            // The flag depends on the key that was pressed, not on the character that resulted.
            if (editing::TOperation* last = editing::LastOperation(doc))
                last->flags |= SoundKey == 32 ? editing::OperationFlag::Space : editing::OperationFlag::WordCharacter;
        }
        // The writing statistics: the time spent and the characters typed.
        doc.AccumulateEditingTime();
        // Counts once per pass, even if the character was not committed: a pair adds one, and
        // typing at three marks adds three. The count stops at its maximum instead of overflowing.
        if (doc.typedChars < INT32_MAX)
            ++doc.typedChars;

        if (lastPass) {
            int event = TypingSound(SoundKey);
            // Typing over existing text replaces the key's sound with 12460, if that sound exists.
            // It also plays when typing sounds are switched off; the others do not.
            if (services.Overtype() && !doc.HasSelection() && doc.cursor.offset < doc.ParLength(doc.cursor.paragraph) - 1 &&
                services.HasEventSound(12460))
                event = 12460;
            if (event != 12460 && !services.TypingSoundsOn())
                event = 0;
            // A key without a recorded sound of its own falls back to the common sound 12000.
            if (event && event != 12460 && !services.HasEventSound(event))
                event = 12000;
            if (event) {
                // A key held down repeats quickly, so its sound is made exclusive from the second
                // repetition on.
                if (KeyDownCount > 1 && SoundKey == LastSoundKey)
                    services.SetExclusiveSound(event);
                services.PlayEventSound(event);
            }
            LastSoundKey = SoundKey;
        }

        bool autoCorrected = false;
        // Correction is tried only when a word may have ended, at a delimiter or an apostrophe,
        // and only if the character went in. The switch is cleared again so that it now reports
        // whether the correction changed something.
        if (committed && services.AutoCorrectOn() && (delimiter || code == u'\'')) {
            doc.SetSwitch(TypeFlag::OperationCommitted, false);
            doc.PerformOperation(editing::EditAction::AutoCorrectPosition, nullptr);
            autoCorrected = doc.Switch(TypeFlag::OperationCommitted);
            if (autoCorrected) {
                services.SetExclusiveSound(2200);
                if (lastPass)
                    services.PlayEventSound(2200);
            }
        }
        doc.SetSwitch(TypeFlag::NonDelimiterTyped, false);
        services.CharacterTyped(doc, code, delimiter || code == u'\'', autoCorrected, lastPass, next != nullptr);
        if (next) {
            // The mark returns only after the character and its correction, so the next character
            // typed at this place follows the present one.
            editing::InsertFieldObjectArguments insert;
            insert.object = next;
            perform(editing::EditAction::InsertFieldObject, &insert, editing::OperationKind::TextInput);
            next->flags = 6;
        }
    }
    if (!marks.empty()) {
        doc.PopFlags(2);
        doc.PlaceCursor(doc.cursor, 0);
        doc.Repaint();
    }
}

// ---- Input-method characters ---------------------------------------------------------------------

void TDocForm::ImeChar(char16_t unit) {
    DocWindowServices& services = GetDocWindowServices();
    if (services.KeysSuspended() || !IsUsable() || services.CustomizeMode())
        return;
    // The whole result is read at its first unit; each message then takes one unit, a pair
    // going in whole at its first half while the message of its second half is skipped.
    if (imeSkip_ > 0) {
        // The second half of a pair was already inserted with its first half, so its own message
        // only uses up this count.
        --imeSkip_;
        return;
    }
    if (imeBuffer_.empty()) {
        if (HIMC context = ImmGetContext(Handle())) {
            // The first call, without a buffer, returns the size in bytes, and a negative value
            // means an error. Six bytes make room for three units.
            const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
            if (bytes > 0) {
                imeBuffer_.resize(static_cast<std::size_t>(bytes) / sizeof(char16_t));
                ImmGetCompositionStringW(context, GCS_RESULTSTR, imeBuffer_.data(), static_cast<DWORD>(bytes));
            }
            ImmReleaseContext(Handle(), context);
        }
        if (imeBuffer_.empty())
            imeBuffer_.assign(1, unit);  // no input context: the message's own unit
    }
    const char16_t first = imeBuffer_.front();
    std::uint32_t value = first;
    std::size_t taken = 1;
    if (first >= 0xD800 && first <= 0xDBFF && imeBuffer_.size() > 1 && imeBuffer_[1] >= 0xDC00 && imeBuffer_[1] <= 0xDFFF) {
        // Joins the two halves: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        value = 0x10000 + ((first - 0xD800u) << 10) + (imeBuffer_[1] - 0xDC00u);
        taken = 2;
        imeSkip_ = 1;
    }
    // The units are removed before anything is inserted, so every way out below leaves the buffer
    // at the unit belonging to the next message.
    imeBuffer_.erase(0, taken);
    if (value >= 0xD800 && value <= 0xDFFF)
        return;  // half a pair
    if (value <= 0xFFFF) {
        // The two zeros make InsertCharByCode read the number as Unicode. For 233 it receives
        // "00233"; a bare "233" would be looked up in the OEM code page and could give another
        // character.
        InsertCharByCode(u"00" + Utf8ToWide(std::to_string(value)));
        return;
    }
    // A character beyond the basic plane goes in whole, as one pair in one operation.
    const std::u16string font = editing::FindFontForText(*Doc, first, Doc->cursorFormat[model::CharSlot::Font]);
    editing::InsertSymbolArguments symbol;
    symbol.character = static_cast<std::int32_t>(value);
    symbol.fontName = WideToUtf8(font);
    symbol.fromKeyboard = 2;
    Doc->PushFlag(TypeFlag::CharacterByCode);
    Doc->PerformOperation(editing::EditAction::InsertSymbol, &symbol);
    Doc->PopFlag();
}

// ---- Characters by code -------------------------------------------------------------------------

void TDocForm::InsertCharByCode(const std::u16string& input) {
    // Reads decimal digits, or hexadecimal ones after an X. Input that is malformed or out of
    // range is dropped without a message; only a missing font is reported.
    if (input.empty() || !IsUsable())
        return;
    std::u16string text = input;
    bool hex = false;
    if (text[0] == u'X' || text[0] == u'x') {
        hex = true;
        text.erase(0, 1);
        // A lone X carries no code, so the text at the cursor supplies it.
        if (text.empty()) {
            ConvertAtCursorByCode();
            return;
        }
    }
    // The leading zeros choose how the number is read, so they are examined before being stripped.
    // With none, "130" is an OEM code page number (mode 0); "0130" is taken as it stands in the
    // cursor's font (mode 1); "00130" is a Unicode value (mode 2).
    int mode = 0;
    if (text.size() >= 2 && text[0] == u'0' && text[1] == u'0')
        mode = 2;
    else if (!text.empty() && text[0] == u'0')
        mode = 1;
    const std::u16string typed = text;
    while (!text.empty() && text[0] == u'0')
        text.erase(0, 1);
    if (text.empty())
        return;
    std::uint32_t value = 0;
    for (char16_t c : text) {
        const int digit = DigitOf(c, hex);
        if (digit < 0)
            return;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        // Testing after every digit keeps the value from wrapping round: at most 0x10FFFF * 16 +
        // 15 is reached, which fits in 32 bits.
        if (value > 0x10FFFF)
            return;
    }
    // Numbers from 256 up do not fit in a single byte, so they are Unicode whatever zeros preceded
    // them: "8364" and "008364" both give the euro sign.
    if (value >= 256 && value <= 0xFFFD)
        mode = 2;
    // Codes 1-31 are accepted only without leading zeros, because only then do they stand for
    // pictures.
    const bool usable = value >= 32 || (value >= 1 && mode == 0);
    const bool inRange = mode == 2 ? value < 0xFFFE : value < 256;
    // Halves of surrogate pairs are not characters.
    if (!usable || !inRange || (value >= 0xD800 && value <= 0xDFFF))
        return;
    model::TDoc& doc = *Doc;
    // The cursor format must be brought up to date before the font is read from it.
    doc.UpdateCursorFormat(doc.cursor, true);
    const std::int32_t cursorFont = doc.cursorFormat[model::CharSlot::Font];
    std::uint32_t character = value;
    if (mode == 0 && value > 31) {
        const char byte = static_cast<char>(value);
        char16_t wide = 0;
        // If the conversion fails, the character keeps the number that was typed.
        if (MultiByteToWideChar(CP_OEMCP, 0, &byte, 1, &wide, 1) == 1)
            character = static_cast<std::uint32_t>(wide);
        if (character == 173)
            character = 31;  // the optional hyphen
    } else if (mode == 0) {
        // The checks above leave only 1-31 here, so the index stays within the table: 1 gives
        // 0x263A and 16 gives 0x25BA.
        character = kOemPictures[value - 1];
    }
    std::u16string font;
    // These cases keep the cursor's font without searching for one that has the character, and an
    // empty family name is then no reason for the message below.
    const bool currentFont = mode == 1 || (mode == 0 && (value == 160 || value == 16));
    if (currentFont)
        font = editing::CurrentFontChoiceServices().FamilyOfDocFont(cursorFont);
    else
        font = editing::FindFontForText(doc, static_cast<char16_t>(character), cursorFont);
    if (font.empty() && !currentFont) {
        char message[128];
        std::snprintf(message, sizeof(message), "No font on your system has a character with code %s.",
                      WideToUtf8(input).c_str());
        GetDocWindowServices().ShowMessage(Utf8ToWide(message));
        return;
    }
    editing::InsertSymbolArguments symbol;
    symbol.character = static_cast<std::int32_t>(character);
    symbol.fontName = WideToUtf8(font);
    // The operation is told how the code was read; ImeChar passes 2 here for its characters beyond
    // the basic plane.
    symbol.fromKeyboard = static_cast<std::uint8_t>(mode);
    doc.PushFlag(TypeFlag::CharacterByCode);
    doc.PerformOperation(editing::EditAction::InsertSymbol, &symbol);
    doc.PopFlag();
}

// Alt+X: the hexadecimal digits before the cursor (or selected) become their character; a
// character that is no such code becomes its four hexadecimal digits.
void TDocForm::ConvertAtCursorByCode() {
    model::TDoc& doc = *Doc;
    // Works on the cursor or on one selection within a single paragraph. It ends either by typing
    // digits over a character or by handing padded digits back to InsertCharByCode.
    if (doc.selection->Count() > 1)
        return;
    model::DocPosition start = doc.cursor, end = doc.cursor;
    const bool selected = doc.HasSelection();
    if (selected) {
        start = doc.selection->GetRange(0).start;
        end = doc.selection->GetRange(0).end;
        if (start.paragraph != end.paragraph)
            return;
    } else if (doc.cursor.offset <= 0) {
        return;
    }
    // Text in a symbol font has no character codes of its own to convert.
    if (!selected)
        doc.UpdateCursorFormat(doc.cursor, true);
    if (model::IsSymbolCharsetFont((selected ? doc.selectionCharFormat : doc.cursorFormat)[model::CharSlot::Font]))
        return;
    model::TPar& par = *doc.Paragraph(end.paragraph);
    const std::u16string& wide = par.WideText();
    std::u16string candidate;
    int first = end.offset;
    if (selected) {
        candidate = wide.substr(static_cast<std::size_t>(start.offset), static_cast<std::size_t>(end.offset - start.offset));
        first = start.offset;
    } else {
        // Walks back over at most four digits, so after "x20ac" it finds "20ac", and after "abcde"
        // only "bcde".
        while (first > 0 && end.offset - first < 4 && IsHexDigit(wide[static_cast<std::size_t>(first - 1)]))
            --first;
        candidate = wide.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(end.offset - first));
    }
    // A selection may hold up to six digits, so one with leading zeros such as "0020ac" is
    // accepted as well.
    const bool allHex = !candidate.empty() && candidate.size() <= 6 &&
                        std::all_of(candidate.begin(), candidate.end(), IsHexDigit);
    // A single hexadecimal digit is treated as a character, not as a code: "a" after a space
    // becomes "0061".
    if (!allHex || candidate.size() < 2) {
        // The character itself becomes its code; a pair counts as one character.
        int from = selected ? start.offset : end.offset - 1;
        if (from < 0)
            return;
        std::uint32_t value = wide[static_cast<std::size_t>(from)];
        // Before the cursor stands the second half of a pair, so the start moves back one unit and
        // the whole pair is replaced.
        if (value >= 0xDC00 && value <= 0xDFFF && from > 0 && wide[static_cast<std::size_t>(from - 1)] >= 0xD800 &&
            wide[static_cast<std::size_t>(from - 1)] <= 0xDBFF) {
            --from;
            value = 0x10000 + ((wide[static_cast<std::size_t>(from)] - 0xD800u) << 10) + (value - 0xDC00u);
        } else if (value >= 0xD800 && value <= 0xDBFF && from + 1 < static_cast<int>(wide.size())) {
            value = 0x10000 + ((value - 0xD800u) << 10) + (wide[static_cast<std::size_t>(from + 1)] - 0xDC00u);
        }
        if (value < 32)
            return;
        const int length = value > 0xFFFF ? 2 : 1;
        char digits[16];
        // Pads to at least four digits and grows when needed: 0xE9 gives "00e9" and 0x1F600 gives
        // "1f600".
        std::snprintf(digits, sizeof(digits), "%.4x", value);
        // The character is selected first so that the typed digits take its place; a pair needs a
        // length of two units.
        doc.SetSelection(end.paragraph, from, 0, from + length, end.paragraph);
        editing::TypeTextArguments typed;
        typed.text = Utf16Bytes(Utf8ToWide(digits));
        typed.flags = editing::InsertFlag::Utf16;
        doc.PerformOperation(editing::EditAction::TypeText, &typed);
        return;
    }
    std::uint32_t value = 0;
    for (char16_t c : candidate)
        value = value * 16 + static_cast<std::uint32_t>(c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
    // Control codes and values beyond the basic plane leave the text and the selection untouched.
    if (value < 32 || value > 0xFFFF)
        return;
    // Selecting the digits lets the inserted character replace them.
    doc.SetSelection(end.paragraph, first, 0, end.offset, end.paragraph);
    std::u16string digits = candidate;
    // Zeros are added until two lead, which forces the Unicode reading: "e9" becomes "00e9" and
    // "20ac" becomes "0020ac". Without them, e9 would be taken as an OEM code. Digits follow the
    // X, so the call does not come back here.
    while (digits.size() < 2 || digits[0] != u'0' || digits[1] != u'0')
        digits.insert(digits.begin(), u'0');
    InsertCharByCode(u"X" + digits);
}

}  // namespace docwindow
