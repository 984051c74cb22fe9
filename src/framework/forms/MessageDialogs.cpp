/*
 * Turns the shared MessageDlgInfo record into a modal message box and returns the chosen button's
 * result. RunMessageDlg first tries a remembered answer, then the hook, and only then builds a
 * TMessageDlgForm, whose constructor lays out everything from the record. A click with the box
 * checked stores the answer through the installed services, where the next run of the same
 * optional message finds it. Message boxes can nest and share the one record, so values needed
 * after a dialog has run are copied beforehand, and the one-time fields are cleared as soon as
 * they are read.
 */
#include "framework/forms/MessageDialogs.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>
#include <vector>

#include "framework/forms/CommonDialogs.h"
#include "framework/graphics/Graphics.h"
#include "framework/controls/Panels.h"
#include "framework/controls/RichViewer.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SystemInterface.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "platform/Dialogs.h"
#include "platform/GdiText.h"
#include "platform/Keyboard.h"
#include "platform/ServicePorts.h"

const int MsgDlgButtonResults[kMsgDlgButtonCount] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};

TMessageDlgInfo MessageDlgInfo;
TExplanationViewerMaker MakeExplanationViewer = MakeRichViewerExplanation;

TWinControl* MakeRichViewerExplanation(TForm* dialog, const std::u16string& markup, int width) {
    // The dialog owns the viewer. The width is set before the text is measured, because the height
    // needed depends on where the lines wrap.
    auto* viewer = new TRichViewer(dialog);
    viewer->SetBounds(0, 0, width, viewer->Height());
    viewer->SetText(markup);
    viewer->SetBounds(0, 0, width, viewer->NeededHeight());
    return viewer;
}
std::function<std::optional<int>(const TMessageDlgInfo& info)> MessageDlgHook;

const TClass TMessageDlgFormClass{"TMessageDlgForm", &TFormClass, nullptr, {}, {}, {}};

namespace {

// The answers remembered while no settings holder keeps them.
std::vector<std::uint8_t> g_rememberedAnswers(55);

TMessageDlgServices g_messageDialogsDefaultServices;
// Counts only dialogs really shown; messages answered from memory or by the hook do not touch it.
int g_openMessageDialogs = 0;
TMessageDlgServices* g_messageDialogsServices = &g_messageDialogsDefaultServices;

// Masks off bits that belong to no button, so that the bit count in the constructor equals the
// number of buttons made. With 11 buttons it is 0x7FF.
constexpr std::uint16_t kAllButtons = (1u << kMsgDlgButtonCount) - 1;

// The standard caption of a button (the shared interface texts), kept as a string.
const std::string& StandardButtonCaption(std::size_t at) {
    // Built once and kept, because ButtonCaption returns a reference and needs a string that
    // outlives the call.
    static const std::vector<std::string> captions(std::begin(MsgDlgButtonTexts), std::end(MsgDlgButtonTexts));
    return captions[at];
}

// Both %s marks are replaced with the same list of button names when the dialog is built.
const char kExplanation[] =
    "By checking the \"Do not ask again\" box in this dialog, you have instructed Quillora not to ask this "
    "question again in the future. Even so, Quillora still needs to know what course of action to take. "
    "Please click on the relevant button above (%s) and Quillora will record your choice of action. "
    "Subsequently, the current dialog will not be shown any more, and in the future Quillora will "
    "automatically behave according to these recorded instructions. Please be careful. Your choice of answer "
    "will become the default answer. This question will not be asked any more.^p^p^b^RCaution!^d ^BIf you "
    "have changed your mind and want Quillora to ask this question whenever necessary^A, it is absolutely "
    "imperative that you clear the \"Do not ask again\" check box before pressing %s in this dialog.^p^pIn "
    "the future you might want to reactivate this prompt. This is done through the Quillora \"Tools | "
    "Options > General > Optional Messages\" dialog. Note that the \"Optional Messages\" dialog can also be "
    "used to change the default behaviour associated with any of the Quillora optional dialogs.";

const char kDisabledInfo[] =
    "You have just disabled an optional message.\r\rTo re-enable it, choose the \"Tools | Options...\" menu "
    "command, and click the \"Optional Messages...\" button on the \"General\" tab.";

// A null result, for mkPlain or an unknown kind, means no icon, and the text then starts at the
// left margin.
const char16_t* KindIcon(std::uint8_t kind) {
    switch (kind) {
    case mkWarning: return IDI_EXCLAMATION;
    case mkError: return IDI_HAND;
    case mkInformation: return IDI_ASTERISK;
    case mkConfirmation: return IDI_QUESTION;
    default: return nullptr;
    }
}

// The kept button names, each bold, joined as a list ("A or B", "A, B, or C").
std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += names.size() == 2 ? " or " : i + 1 == names.size() ? ", or " : ", ";
        out += "^b" + names[i] + "^d";
    }
    return out;
}

// Drops access key marks: "&Yes" gives "Yes", a doubled "&&" gives one "&", and a lone "&" at the
// very end stays.
std::string WithoutAmpersands(const std::string& caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        out += caption[i];
    }
    return out;
}

// The client width a caption needs so that the title bar shows it whole: the text, plus room for
// the window's icon, its three frame buttons and the title bar's padding, which share the bar with
// it. The window manager draws the title in a font of its own, often wider than ours, so the text
// is measured bold in the larger of the caption font and the message font and given a third more.
// A short message under a long caption (the statistics) otherwise gets its title cut.
int CaptionClientWidth(const std::u16string& caption) {
    NONCLIENTMETRICSW metrics{};
    // Zero leaves the client width to the dialog's other contents, since the constructor takes the
    // larger of the two.
    if (caption.empty() || !GetNonClientMetrics(metrics))
        return 0;
    LOGFONTW face = metrics.lfCaptionFont;
    face.lfHeight = std::min(face.lfHeight, static_cast<LONG>(MessageFontHeight()));  // negative: taller
    face.lfWeight = std::max<LONG>(face.lfWeight, 700);
    int textWidth = 0;
    if (HDC dc = GetDC(nullptr)) {
        HFONT font = CreateFontIndirectW(&face);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        if (GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size))
            textWidth = size.cx;
        // The font has to be deselected before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(nullptr, dc);
    }
    // A measured width of 300 reserves 400 pixels, plus five title bar buttons' worth for the
    // icon, frame buttons and padding.
    return textWidth * 4 / 3 + 5 * GetSystemMetrics(SM_CXSIZE);
}

// A button of the row, knowing its index and whether Esc is clicking it.
class TMsgDlgButton : public TButton {
public:
    using TButton::TButton;
    std::uint8_t Index = 0;
    bool ClickedByEsc() const { return escaping_; }

protected:
    void ControlProc(TMessage& m) override {
        if (m.Msg != CM_DIALOGKEY || m.WParam != VK_ESCAPE) {
            TButton::ControlProc(m);
            return;
        }
        // The flag is up only while the base class handles Esc, so a click handler that runs
        // inside that call can ask ClickedByEsc. The earlier value is put back, also on an
        // exception, so a later mouse click is not taken for Esc.
        bool was = std::exchange(escaping_, true);
        try {
            TButton::ControlProc(m);
        } catch (...) {
            escaping_ = was;
            throw;
        }
        escaping_ = was;
    }

private:
    bool escaping_ = false;
};

// Overwrites Text, Kind and Buttons in the shared record and leaves them so. OptionalMessage is
// not touched, so a caller in the middle of an optional message must clear it first, as
// ButtonClick does.
int ShowOkBox(const std::string& text, std::uint8_t kind) {
    MessageDlgInfo.Text = text;
    MessageDlgInfo.Kind = kind;
    MessageDlgInfo.Buttons = ButtonBit(mbOK);
    return RunMessageDlg();
}

}  // namespace

// ---- Services

TMessageDlgServices& MessageDlgServices() {
    return *g_messageDialogsServices;
}

void SetMessageDlgServices(TMessageDlgServices* services) {
    // The services object is not owned here; it must live until another one, or null, is
    // installed.
    g_messageDialogsServices = services ? services : &g_messageDialogsDefaultServices;
}
QUILLORA_SERVICE_PORT(SetMessageDlgServices, g_messageDialogsServices != &g_messageDialogsDefaultServices);

std::uint8_t TMessageDlgServices::RememberedAnswer(int message) {
    // An index outside the store reads as 0, which means the message is to be asked.
    if (message < 0 || message >= static_cast<int>(g_rememberedAnswers.size()))
        return 0;
    return g_rememberedAnswers[static_cast<std::size_t>(message)];
}

void TMessageDlgServices::SetRememberedAnswer(int message, std::uint8_t answer) {
    // Indexes above 127, kNoOptionalMessage among them, are dropped. Within the range the store
    // grows as needed: message 60 enlarges 55 entries to 61, with zeros in the gap.
    if (message < 0 || message > 127)
        return;
    if (message >= static_cast<int>(g_rememberedAnswers.size()))
        g_rememberedAnswers.resize(static_cast<std::size_t>(message) + 1);
    g_rememberedAnswers[static_cast<std::size_t>(message)] = answer;
}

int TMessageDlgServices::ShowInfoMessage(const std::string& text) {
    return ShowOkBox(text, mkInformation);
}

int TMessageDlgServices::ShowWarningMessage(const std::string& text) {
    return ShowOkBox(text, mkWarning);
}

RECT TMessageDlgServices::WorkArea() {
    RECT area{};
    // If the query fails, the whole primary screen serves as the work area.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return area;
}

// ---- Running

const std::string& TMessageDlgInfo::ButtonCaption(std::uint8_t index) const {
    // An index past the end is clamped to the last button, so kNoButton still yields a valid
    // reference.
    const std::size_t at = std::min<std::size_t>(index, kMsgDlgButtonCount - 1);
    return ButtonCaptions[at].empty() ? StandardButtonCaption(at) : ButtonCaptions[at];
}

int OpenMessageDlgCount() { return g_openMessageDialogs; }

int RunMessageDlg() {
    TMessageDlgInfo& info = MessageDlgInfo;
    // The caption and the placing of the buttons belong to this dialog alone, however it ends.
    struct UseUp {
        TMessageDlgInfo& info;
        // This also runs when a remembered answer returns early, so a caption set for a message
        // that was never shown does not reach the next one.
        ~UseUp() {
            info.Caption.clear();
            info.DefaultButton = kNoButton;
            info.LastButton = kNoButton;
            info.ButtonCaptions = {};
            info.WideButtons = false;
        }
    } useUp{info};
    // Copied because a message box opened during this one overwrites info.Buttons, and the Cancel
    // rule at the end needs this dialog's own set.
    const std::uint16_t buttons = info.Buttons;

    // A remembered answer stands only for a button this message offers; any other byte (a
    // hand-edited setting, a message whose buttons changed) lets the message show.
    if (info.OptionalMessage != kNoOptionalMessage) {
        std::uint8_t remembered = MessageDlgServices().RememberedAnswer(info.OptionalMessage);
        // Bit 7 marks a stored answer and the rest is the button index: 0x81 is button 1, mbNo,
        // and returns 7 if this message offers No.
        std::uint8_t index = remembered & 0x7F;
        if ((remembered & 0x80) && index < kMsgDlgButtonCount && (buttons & ButtonBit(index)))
            return MsgDlgButtonResults[index];
    }

    int result;
    std::optional<int> answered;
    // A hook that returns no value lets the real dialog open.
    if (MessageDlgHook)
        answered = MessageDlgHook(info);
    if (answered) {
        result = *answered;
    } else {
        TMessageDlgForm form(nullptr, info);
        // Counted only once the form is built, so a throwing constructor leaves the count alone;
        // the guard lowers it even if RunModal throws.
        ++g_openMessageDialogs;
        struct Closed {
            ~Closed() { --g_openMessageDialogs; }
        } closed;
        result = form.RunModal();
    }
    // A Cancel result can arrive without a Cancel button. It then counts as No if that is offered,
    // otherwise as mrOk, so a Yes/No question returns 7. Answers from the hook go through the same
    // rule.
    if (result == mrCancel && !(buttons & ButtonBit(mbCancel)))
        result = (buttons & ButtonBit(mbNo)) ? MsgDlgButtonResults[mbNo] : mrOk;
    return result;
}

// ---- The dialog

TMessageDlgForm::TMessageDlgForm(TComponent* owner, TMessageDlgInfo& info)
    : TForm(owner), buttons_(info.Buttons & kAllButtons), optional_(info.OptionalMessage) {
    SetBorderStyle(bsDialog);
    const int margin = ScaleForUi(15);
    const int gap = ScaleForUi(13);
    const int buttonWidth = ScaleForUi(info.WideButtons ? 166 : 83);
    const int buttonHeight = ScaleForUi(23);
    const int spacing = ScaleForUi(6);
    const bool okAlone = buttons_ == ButtonBit(mbOK);

    if (!info.Caption.empty()) {
        Caption = Utf8ToWide(info.Caption);
        info.Caption.clear();
    } else {
        Caption = Utf8ToWide(info.Kind < kMsgDlgTitleCount ? MsgDlgTitles[info.Kind] : "");
    }

    const int count = std::popcount(buttons_);
    // Three normal buttons take 3 * 83 + 2 * 6 = 261 before scaling; the maximum keeps the spacing
    // from going negative when there are no buttons.
    const int rowWidth = count * buttonWidth + std::max(count - 1, 0) * spacing;

    // The text in the message font, wrapped at the smaller of 450 (scaled) and half the monitor.
    Font.SetWideName(MessageFontFace());
    Font.SetHeight(MessageFontHeight());
    const std::u16string text = Utf8ToWide(info.Text);
    const RECT monitor = DialogServices().CurrentMonitorRect();
    RECT textRect{0, 0, std::min(ScaleForUi(450), (monitor.right - monitor.left) / 2), 0};
    if (HDC dc = GetDC(nullptr)) {
        HGDIOBJ old = SelectObject(dc, Font.GetHandle());
        // DT_CALCRECT draws nothing and only fits the rectangle to the text. The label below gets
        // the same font and this size, so its lines wrap as measured.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                  DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    const int textWidth = textRect.right - textRect.left;
    int textHeight = textRect.bottom - textRect.top;
    int textLeft = margin;
    int textPartWidth = textWidth;

    if (const char16_t* iconName = KindIcon(info.Kind)) {
        const int iconSize = GetSystemMetrics(SM_CXICON);
        auto* icon = new TImage(this);
        icon->Icon = LoadIconW(nullptr, iconName);
        icon->SetBounds(margin, gap, iconSize, iconSize);
        icon->SetParent(this);
        textLeft += iconSize + margin;
        textPartWidth += iconSize + margin;
        // A short text still leaves room for the whole icon. Only the layout height grows; the
        // label keeps the measured height of its text.
        textHeight = std::max(textHeight, iconSize);
    }

    // One gap lies above the text, one between text and buttons, one below. A text 40 high gives
    // 40 + 23 + 39 = 102 before scaling, with the buttons from 66 to 89.
    int clientHeight = textHeight + buttonHeight + 3 * gap;
    int boxWidth = 0;
    if (optional_ != kNoOptionalMessage) {
        box_ = new TCheckBox(this);
        box_->SetName("OptionalBox");
        box_->SetParent(this);
        box_->SetText(okAlone ? "Do not &show this message again" : "Do not a&sk again");
        box_->AdjustBounds();
        boxWidth = box_->Width();
        // Lines up the bottom edge of the box with the bottom edge of the buttons.
        box_->SetBounds(margin / 2, 2 * gap + textHeight + buttonHeight - box_->Height(), boxWidth, box_->Height());
        box_->OnClick = [this](TObject*) { ToggleExplanation(); };
    }

    const int rowPart = box_ ? rowWidth + boxWidth + 2 * margin : rowWidth;
    const int clientWidth = std::max(std::max(textPartWidth, rowPart) + 2 * margin, CaptionClientWidth(Caption));
    EnsuredHandle();  // the frame around the client area is known from here on
    SetClientWidth(clientWidth);
    SetClientHeight(clientHeight);

    auto* label = new TLabel(this);
    label->SetAutoSize(false);
    label->Font.SetWideName(MessageFontFace());
    label->Font.SetHeight(MessageFontHeight());
    label->SetBounds(textLeft, gap, textWidth, textRect.bottom - textRect.top);
    label->SetParent(this);
    label->SetTextW(text);

    // The default button (Enter) and the cancel button (Esc).
    std::uint8_t defaultButton = info.DefaultButton;
    // A requested default that this dialog does not offer is replaced by the first one present of
    // OK, Yes, Retry and Cancel. With none of these, no button is the default.
    if (defaultButton >= kMsgDlgButtonCount || !(buttons_ & ButtonBit(defaultButton))) {
        defaultButton = kNoButton;
        for (std::uint8_t candidate : {mbOK, mbYes, mbRetry, mbCancel})
            if (buttons_ & ButtonBit(candidate)) {
                defaultButton = candidate;
                break;
            }
    }
    std::uint8_t cancelButton = kNoButton;
    // Esc goes to Cancel, else No, else OK; in a Yes/No dialog it therefore clicks No.
    for (std::uint8_t candidate : {mbCancel, mbNo, mbOK})
        if (buttons_ & ButtonBit(candidate)) {
            cancelButton = candidate;
            break;
        }

    // Buttons stand in index order, except that LastButton moves to the end: Yes, No, Cancel with
    // mbNo last become Yes, Cancel, No. A LastButton that is not offered is ignored.
    std::vector<std::uint8_t> order;
    for (std::uint8_t i = 0; i < kMsgDlgButtonCount; ++i)
        if ((buttons_ & ButtonBit(i)) && i != info.LastButton)
            order.push_back(i);
    if (info.LastButton < kMsgDlgButtonCount && (buttons_ & ButtonBit(info.LastButton)))
        order.push_back(info.LastButton);

    // Without a box the row is centred: client width 400 and row 172 start at 114. With a box it
    // starts a quarter of the spare space past it: margin 15, box 130, client 500 and row 172 give
    // 160 + 168 / 4 = 202.
    int left = box_ ? 2 * margin + boxWidth + (clientWidth - 2 * margin - boxWidth - rowWidth) / 4
                    : (clientWidth - rowWidth) / 2;
    const int top = textHeight + 2 * gap;
    std::vector<std::string> names;
    for (std::uint8_t index : order) {
        auto* button = new TMsgDlgButton(this);
        button->Index = index;
        button->SetText(info.ButtonCaption(index));
        button->ModalResult = MsgDlgButtonResults[index];
        button->SetBounds(left, top, buttonWidth, buttonHeight);
        button->SetParent(this);
        if (index == defaultButton) {
            button->SetDefault(true);
            ActiveControl = button;
        }
        button->Cancel = index == cancelButton;
        button->OnClick = [this](TObject* sender) { ButtonClick(sender); };
        row_.push_back(button);
        // Collects at most five names for the explanation. Cancel is left out because ButtonClick
        // does not remember it.
        if (index != mbCancel && names.size() < 5)
            names.push_back(WithoutAmpersands(info.ButtonCaption(index)));
        left += buttonWidth + spacing;
    }
    // Must follow the loop above, which still reads ButtonCaptions. Clearing now, before the
    // dialog runs, keeps a nested message from inheriting these values.
    info.DefaultButton = kNoButton;
    info.LastButton = kNoButton;
    info.ButtonCaptions = {};
    info.WideButtons = false;

    // The explanation of the box, shown under the dialog while the box is checked.
    if (box_ && !okAlone) {
        std::string list = JoinNames(names);
        std::string markup = kExplanation;
        for (std::size_t at; (at = markup.find("%s")) != std::string::npos;)
            markup.replace(at, 2, list);
        explanation_ = Utf8ToWide(markup);
        // The bevel reaches 2 pixels beyond the viewer on each side, so the frame ends up margin /
        // 2 from both client edges.
        const int viewerWidth = clientWidth - margin - 4;
        if (MakeExplanationViewer)
            viewer_ = MakeExplanationViewer(this, explanation_, viewerWidth);
        if (viewer_) {
            viewer_->SetVisible(false);
            // The viewer sits just below the visible client area. Its top therefore doubles as the
            // collapsed height that ToggleExplanation returns to.
            viewer_->SetBounds(margin / 2 + 2, clientHeight, viewerWidth, viewer_->Height());
            viewer_->SetParent(this);
            bevel_ = new TBevel(this);
            bevel_->SetVisible(false);
            bevel_->SetBounds(viewer_->Left() - 2, viewer_->Top() - 2, viewer_->Width() + 4, viewer_->Height() + 4);
            bevel_->SetParent(this);
        }
    }

    // In the middle of the current monitor, where the run leaves it.
    SetBounds(monitor.left + (monitor.right - monitor.left - Width()) / 2,
              monitor.top + (monitor.bottom - monitor.top - Height()) / 2, Width(), Height());
    FormFlags |= ffKeepPosition;
}

TButton* TMessageDlgForm::ButtonOf(std::uint8_t index) const {
    for (TButton* button : row_)
        if (static_cast<TMsgDlgButton*>(button)->Index == index)
            return button;
    return nullptr;
}

void TMessageDlgForm::ToggleExplanation() {
    // A dialog with OK alone has a box but no viewer, so checking it changes no size. Where there
    // is a viewer there is also a bevel, which is why bevel_ is not tested.
    if (!viewer_ || !box_)
        return;
    const bool show = box_->Checked();
    SetClientHeight(show ? viewer_->Top() + viewer_->Height() + ScaleForUi(8) : viewer_->Top());
    viewer_->SetVisible(show);
    bevel_->SetVisible(show);
    const RECT area = MessageDlgServices().WorkArea();
    // Moves the dialog up just enough: with the work area ending at 1000, a top of 700 and a
    // height of 400 become a top of 600. Collapsing does not move it back down.
    if (Top() + Height() > area.bottom)
        SetBounds(Left(), std::min(Top(), static_cast<int>(area.bottom) - Height()), Width(), Height());
}

void TMessageDlgForm::ButtonClick(TObject* sender) {
    auto* button = dynamic_cast<TMsgDlgButton*>(sender);
    if (!button || !box_ || !box_->Checked())
        return;
    // Esc may have clicked No or OK on the user's behalf; backing out that way must not become the
    // permanent answer.
    if (button->Index == mbCancel || button->ClickedByEsc())
        return;
    // Stored in the form RunMessageDlg reads back: mbYes becomes 0x80, mbOK 0x82.
    MessageDlgServices().SetRememberedAnswer(optional_, static_cast<std::uint8_t>(0x80 | button->Index));
    if (buttons_ == ButtonBit(mbOK)) {
        std::uint8_t kept = MessageDlgInfo.OptionalMessage;
        // The default ShowInfoMessage runs through the same record. If the message number stayed
        // set, the OK answer stored just above would match at once and this notice would never
        // appear. The number is restored afterwards, also on an exception, for the caller that set
        // it.
        MessageDlgInfo.OptionalMessage = kNoOptionalMessage;
        try {
            MessageDlgServices().ShowInfoMessage(kDisabledInfo);
        } catch (...) {
            MessageDlgInfo.OptionalMessage = kept;
            throw;
        }
        MessageDlgInfo.OptionalMessage = kept;
    }
}
