// Rewriting the characters of ranges in place: re-mapping text typed with the wrong keyboard
// layout, four kinds of case change, and switching fonts to another character set. Text bytes
// change in place and fonts through character formatting, so every tag and object of the range
// stays where it is and undo restores the text exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "platform/Types.h"

namespace editing {

namespace ConvertMode {
enum : std::uint8_t {
    KeyboardLayouts = 0, UpperCase, LowerCase, InvertCase, SentenceCase, HeadingCase, FontCharset,
};
}  // namespace ConvertMode

// Bit value 2 of ConvertText's flags: the selection is restored afterwards.
inline constexpr std::int32_t kConvertRestoreSelection = 2;

// The keyboard layouts the conversion between layouts works with: the installed layouts in the
// layout manager's order, their key tables and the dialog that confirms the pair. Start-up
// installs the application's layout manager; without it no layout is installed.
class KeyboardLayoutServices {
public:
    virtual ~KeyboardLayoutServices() = default;
    // Refreshes the list of installed layouts.
    virtual void Reload() {}
    virtual int Count() { return 0; }
    virtual int CurrentIndex() { return 0; }
    // The layout whose language is this one; -1 when none.
    virtual int IndexOfLanguage(int language) { (void)language; return -1; }
    virtual HKL Handle(int index) { (void)index; return nullptr; }
    virtual int Charset(int index) { (void)index; return 0; }
    // What the source layout's key (and shift state) for code gives on the target layout: code
    // itself when the source has no key for it or the key gives nothing there.
    virtual std::uint8_t ConvertChar(std::uint8_t code, int source, int target) {
        (void)source, (void)target;
        return code;
    }
    // The dialog that lets the user confirm or change both layouts; false when cancelled.
    virtual bool ChooseLayouts(model::TDoc& document, int& source, int& target) {
        (void)document, (void)source, (void)target;
        return true;
    }
    // Makes the layout the one our windows type with.
    virtual void Activate(int index) { (void)index; }
};
// Not owned; null puts the empty default back.
void SetKeyboardLayoutServices(KeyboardLayoutServices* services);

// Whether a language elides vowels before apostrophes (l'homme): the proofing tools know; none
// does until they install their answer.
using ElisionLanguageQuery = bool (*)(LANGID language);
void SetElisionLanguageQuery(ElisionLanguageQuery query);

// Argument of the conversion between keyboard layouts.
struct LayoutChoice {
    std::uint8_t kind = 0;  // 0 from the current layout, 1 confirmed in the dialog, 2 the two indexes
    std::int32_t source = 0;
    std::int32_t target = 0;
};

// Mode 0 reads choice as a LayoutChoice, mode 6 as an int32 (-n: code page n, else a locale).
void ConvertText(model::TDoc& document, const model::TCompoundFragment* fragment, const model::DocRange* range,
                 int mode, std::int32_t flags, const void* choice);

// The case conversions of one run of 8-bit text in a language; wide marks characters that are
// not text bytes (tabs, line breaks, 16-bit characters, objects): they separate words and stay.
// Exposed for the conversion and its tests.
std::string ConvertCase(const std::string& text, const std::vector<bool>& wide, const std::vector<LANGID>& languages,
                        int mode);

// Action 23.
void InstallTextConversion();

}  // namespace editing
