// The message dialog every message box of the program is: the program-wide record that
// describes the next one, the dialog built in code from it (icon, text, button row, the
// optional "Do not ask again" box with its explanation), and the remembered answers of the
// optional messages.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/UiTexts.h"  // kMsgDlgButtonCount
#include "framework/forms/Forms.h"

class TBevel;
class TButton;
class TCheckBox;

// Message kinds.
inline constexpr std::uint8_t mkWarning = 0;
inline constexpr std::uint8_t mkError = 1;
inline constexpr std::uint8_t mkInformation = 2;
inline constexpr std::uint8_t mkConfirmation = 3;
inline constexpr std::uint8_t mkPlain = 4;

// Button indexes; a button set holds bit 1 << index.
enum : std::uint8_t {
    mbYes = 0,
    mbNo = 1,
    mbOK = 2,
    mbCancel = 3,
    mbAbort = 4,
    mbRetry = 5,
    mbIgnore = 6,
    mbAll = 7,
    mbNoToAll = 8,
    mbYesToAll = 9,
    mbHelp = 10,
};
inline constexpr std::uint8_t kNoButton = 255;
inline constexpr std::uint8_t kNoOptionalMessage = 255;
constexpr std::uint16_t ButtonBit(std::uint8_t index) { return static_cast<std::uint16_t>(1u << index); }

// The standard captions of the buttons by index are MsgDlgButtonTexts (UiTexts.h).
// The modal result of each button (Help 0: it does not close the dialog).
extern const int MsgDlgButtonResults[kMsgDlgButtonCount];

// What the next message dialog shows. Text, Kind and Buttons stay between dialogs; Caption,
// DefaultButton, LastButton, ButtonCaptions and WideButtons are used up by one dialog, so a
// dialog that opens over it shows its own; OptionalMessage is set by the caller around one
// dialog.
struct TMessageDlgInfo {
    std::string Text;  // UTF-8
    std::uint8_t Kind = mkWarning;
    std::uint16_t Buttons = 0;
    std::uint8_t DefaultButton = kNoButton;
    std::uint8_t LastButton = kNoButton;  // placed last in the row
    std::string Caption;                  // UTF-8; the kind's caption when empty
    std::uint8_t OptionalMessage = kNoOptionalMessage;
    // Captions of this dialog's buttons by index (UTF-8, with their access keys); an empty one
    // takes the standard caption.
    std::array<std::string, kMsgDlgButtonCount> ButtonCaptions{};
    bool WideButtons = false;  // the buttons twice as wide (for long captions)

    // The caption a button of this dialog shows.
    const std::string& ButtonCaption(std::uint8_t index) const;
};
extern TMessageDlgInfo MessageDlgInfo;

// How many message dialogs are open (shown, one over another); work of the idle time that
// would ask a question waits while one is.
int OpenMessageDlgCount();

// What the message dialog needs of the shell. The defaults keep the remembered answers in
// memory, take the primary work area and show the information and warning boxes through this
// unit's own dialog; start-up installs the settings holder's answers and the shell's boxes.
class TMessageDlgServices {
public:
    virtual ~TMessageDlgServices() = default;
    // The remembered byte of an optional message (OptMsgs): bit 7 set when it is not to be asked
    // again, bits 0-6 the button index of the answer; 0 when there is none.
    virtual std::uint8_t RememberedAnswer(int message);
    virtual void SetRememberedAnswer(int message, std::uint8_t answer);
    // The information box and the warning box with the OK button alone; the modal result.
    virtual int ShowInfoMessage(const std::string& text);
    virtual int ShowWarningMessage(const std::string& text);
    // The work area of the monitor that holds the main window, in screen coordinates.
    virtual RECT WorkArea();
};
TMessageDlgServices& MessageDlgServices();
void SetMessageDlgServices(TMessageDlgServices* services);  // nil restores the defaults

// The viewer of the formatted explanation under the box: made hidden on the dialog, its text
// given in the formatted-message markup, its width fixed and its height fitted to the text.
// The default is MakeRichViewerExplanation; nil leaves the dialog without an explanation.
using TExplanationViewerMaker = std::function<TWinControl*(TForm* dialog, const std::u16string& markup, int width)>;
extern TExplanationViewerMaker MakeExplanationViewer;
// A formatted message viewer of that width holding the markup, as high as its lines need.
TWinControl* MakeRichViewerExplanation(TForm* dialog, const std::u16string& markup, int width);

// Shows the dialog MessageDlgInfo describes and returns its modal result. An optional message
// whose remembered answer is one of its buttons answers at once without showing.
int RunMessageDlg();

// Called in place of showing the dialog, with the record as it stands; an answer is taken as
// the dialog's modal result. Test drivers answer messages here; nil in the program.
extern std::function<std::optional<int>(const TMessageDlgInfo& info)> MessageDlgHook;

extern const TClass TMessageDlgFormClass;

class TMessageDlgForm : public TForm {
public:
    // Builds the dialog from the record (using up its caption, default and last button).
    TMessageDlgForm(TComponent* owner, TMessageDlgInfo& info);
    const TClass* ClassType() const override { return &TMessageDlgFormClass; }

    // The "Do not ask again" box, nil for an ordinary message.
    TCheckBox* OptionalBox() const { return box_; }
    // The explanation's markup (empty for OK alone or an ordinary message) and its viewer.
    const std::u16string& Explanation() const { return explanation_; }
    TWinControl* ExplanationViewer() const { return viewer_; }
    // The button of an index, nil when the dialog has none.
    TButton* ButtonOf(std::uint8_t index) const;
    // The buttons from left to right.
    const std::vector<TButton*>& Buttons() const { return row_; }

    // Shows (box checked) or hides the explanation, keeping the dialog within the work area.
    void ToggleExplanation();

protected:
    // A button of the row was clicked: with the box checked, its answer is remembered.
    void ButtonClick(TObject* sender);

private:
    std::uint16_t buttons_;
    std::uint8_t optional_;
    TCheckBox* box_ = nullptr;
    TWinControl* viewer_ = nullptr;
    TBevel* bevel_ = nullptr;
    std::u16string explanation_;
    std::vector<TButton*> row_;
};
