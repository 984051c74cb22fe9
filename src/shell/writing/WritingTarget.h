// The writing target: an amount of text (characters without or with spaces, or words) the user
// means to add to an open document. What was added since the target was set is counted at
// idle and shown in the status bar; reaching it plays a sound. The target is kept in the
// document, and saved with it while it has not been reached.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/BaseForms.h"

namespace model {
class TDoc;
struct TWritingTarget;
}

class TCheckBox;
class TComboBox;
class TUpDownEdit;

inline constexpr std::int32_t kMinWritingTarget = 10;
inline constexpr std::int32_t kMaxWritingTarget = 1000000;
// The status-bar panel that shows the progress; a click on it opens the dialog.
inline constexpr int kWritingTargetPanel = 13;
// Progress once the target is reached.
inline constexpr std::int32_t kWritingTargetReached = 0x7FFFFFFF;
// The program event played when the target is reached.
inline constexpr int kWritingTargetEvent = 15000;

enum WritingTargetKind : std::uint8_t {
    kTargetCharsWithoutSpaces = 0,
    kTargetCharsWithSpaces = 1,
    kTargetWords = 2,
};

// The target is the document's own (model::TDoc::writingTarget).
using TWritingTarget = model::TWritingTarget;

// The document's target (no target when it has none).
TWritingTarget WritingTargetOf(const model::TDoc& document);
// The document's count of the kind over its text stories (main text and notes), whatever is
// selected.
std::int32_t CountForWritingTarget(model::TDoc& document, int kind);
// What OK in the dialog does: with `on`, a new target or a new kind starts counting afresh
// from the text as it is; the same kind only changes the amount. Without `on` the target goes.
// The amount and kind are remembered in the options as the next defaults.
void SetWritingTarget(model::TDoc& document, bool on, std::int32_t amount, int kind);
void RemoveWritingTarget(model::TDoc& document);
// The counting at idle: the progress is brought up to date; true when the target was reached
// just now (the sound has played).
bool UpdateWritingTarget(model::TDoc& document);
// The idle pass of the main window: counts again at most twice a second; true when the panel
// is to be refreshed.
bool WritingTargetIdle(model::TDoc& document, unsigned long long now);
// Forgets the idle counting's memory of a document that closes.
void ForgetWritingTarget(const model::TDoc& document);

// The status-bar panel: its text, the share of the panel to fill (0-1000), and its states.
struct TWritingTargetPanel {
    std::u16string text;
    int fillPerMille = 0;
    bool reached = false;
    bool removedMore = false;  // red frames, and the hint below
    std::u16string hint;
};
TWritingTargetPanel WritingTargetPanel(const TWritingTarget& target);

extern const TClass TTargetFormClass;

// "Writing Target": the box, the amount and the kind.
class TTargetForm : public TStdDlgForm {
public:
    explicit TTargetForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TTargetFormClass; }

    TCheckBox* ChkBx = nullptr;
    TUpDownEdit* Edt = nullptr;
    TComboBox* CmbBx = nullptr;

    void ChkBxClick();
    // Filled from the document's target, or the remembered defaults.
    void Start(const model::TDoc& document);

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// The status bar's panel click: a reached target is removed first, then the dialog runs for
// the active document. False when there is no document or the dialog was cancelled.
bool ShowWritingTargetDialog();
bool ShowWritingTargetDialog(model::TDoc& document);
