// Editing a list level's number text, as the List dialog does it: the text as tokens (one
// character each; characters 0-8 are the placeholders for the numbers of levels 1-9, drawn as
// coloured chips) with a caret, and the rules that keep a level's own placeholder in step with
// its number style.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/controls/Controls.h"
#include "platform/Types.h"

namespace model {
struct TListLevel;
}

namespace panels {

inline constexpr int kMaxLevelTextTokens = 255;
inline constexpr int kLevelTextInset = 3;

// The chip colour of the placeholder of level n + 1 (n 0-8).
COLORREF LevelPlaceholderColor(int placeholder);

// The tokens of the editor with the caret (before token `caret`) and the first token shown.
// Edits answer false, changing nothing, where the editor beeps.
class TLevelTextTokens {
public:
    void SetText(const std::u16string& text, int caret);
    std::u16string Text() const { return tokens_; }
    int Count() const { return static_cast<int>(tokens_.size()); }
    char16_t Token(int index) const { return tokens_[static_cast<std::size_t>(index)]; }
    int Caret() const { return caret_; }
    void SetCaret(int caret);

    bool Backspace();
    bool Delete();
    // A literal character at the caret; false at the token limit.
    bool Type(char16_t c);
    // Pasted text: characters inserted one by one, stopping at the first below 32 or at the
    // limit. The number inserted.
    int Paste(const std::u16string& text);
    void Home() { caret_ = 0; }
    void End() { caret_ = Count(); }
    void Left() { caret_ = caret_ > 0 ? caret_ - 1 : 0; }
    void Right() { caret_ = caret_ < Count() ? caret_ + 1 : caret_; }
    // Puts the placeholder at the caret, taking out an earlier occurrence first (moving the
    // caret back when it was behind it); the caret goes after it.
    void InsertPlaceholder(int placeholder);

    // Layout: each token's width in pixels (set by the owner after measuring).
    std::vector<int> widths;
    int firstVisible = 0;
    // How many tokens from the first visible one fit into the width (at least one).
    int VisibleCount(int controlWidth) const;
    // The token the caret goes before for a click at x.
    int HitTest(int x, int controlWidth) const;
    // Keeps the view from ending early and the caret in view.
    void Relayout(int first, int controlWidth);
    // The caret's x position.
    int CaretX() const;

private:
    std::u16string tokens_;
    int caret_ = 0;
};

extern const TClass TLevelTextEditClass;

// The one-line editor of a level's number text: placeholders drawn as chips in their level's
// colour with the sample number the display routine gives, literal characters typed, deleted
// and pasted around them.
class TLevelTextEdit : public TCustomControl {
public:
    explicit TLevelTextEdit(TComponent* owner);
    const TClass* ClassType() const override { return &TLevelTextEditClass; }

    TLevelTextTokens Tokens;
    // The text and colour a placeholder shows.
    std::function<std::u16string(int placeholder, COLORREF& colour)> PlaceholderDisplay;
    // After every change of the tokens.
    TNotifyEvent OnTextChange;

    // Measures the tokens, keeps the caret in view from `first` on, repaints.
    void Relayout(int first);
    void PasteFromClipboard();
    void PlaceCaret();

protected:
    void Paint(HDC dc) override;
    void ControlProc(TMessage& message) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;

private:
    void Changed();
    bool hasCaret_ = false;
};

// Whether the character counts as a word delimiter for the placeholder rules (codes 9 to 255
// only; placeholders never).
bool IsLevelTextDelimiter(char16_t c);

// The level's number style becomes the given one: "(None)" (255) takes the first own
// placeholder out; any other style puts a missing own placeholder in (at the end, or around a
// final delimiter).
void SetLevelNumberStyle(model::TListLevel& level, int ownLevel, int style);
// After the text was edited: a numbered level that lost its own placeholder becomes "(None)".
void LevelTextEdited(model::TListLevel& level, int ownLevel, const std::u16string& text);
// The level's positions from the dialog's fields, in twips: the text position sets the left
// indent, keeping the number where it was; the number position sets the first-line indent.
void SetLevelTextPosition(model::TListLevel& level, std::int32_t textPosition);
void SetLevelNumberPosition(model::TListLevel& level, std::int32_t numberPosition);
// The number position shown: left plus first-line indent (the left indent when the first-line
// indent is unset); unset counts 0.
std::int32_t LevelNumberPosition(const model::TListLevel& level);
std::int32_t LevelTextPosition(const model::TListLevel& level);
// The start number shown for the style: at least 1 for the styles 1-7.
std::int32_t LevelStartMinimum(int style);

}  // namespace panels
