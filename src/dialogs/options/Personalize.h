// "Zovad Azezuradodizore": a wizard of up to ten pages that walks the user through the most
// visible choices (toolbar style and buttons, Document Bar, toolbar autohide, Control Board,
// chrome colour, rulers, typewriter sounds, backup files). Every choice applies at once; Finish
// keeps everything, Cancel puts the settings back as they were. The element a page talks about
// blinks in the attention frame (framework/AttentionFrame).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

namespace model {
class TDoc;
}

class TPanel;
class TPaintBox;
class TButton;
class TRadioButton;
class TCheckBox;
class TListBox;

class TBitmap;

namespace dialogs {

class TColPaintBox;

inline constexpr int kPersonalizePageCount = 10;

extern const TClass TPersonalizeFormClass;

class TPersonalizeForm : public TFormEx {
public:
    explicit TPersonalizeForm(TComponent* owner);
    ~TPersonalizeForm() override;
    const TClass* ClassType() const override { return &TPersonalizeFormClass; }

    bool FirstRun = false;
    int Page = 0;
    std::vector<int> Pages;
    std::array<TPanel*, kPersonalizePageCount> Panels{};
    std::array<TColPaintBox*, 14> Swatches{};
    TPaintBox *PaintBoxL = nullptr, *PaintBoxT = nullptr;
    TButton *InfoBtn = nullptr, *BackBtn = nullptr, *NextBtn = nullptr, *CancelBtn = nullptr;
    TRadioButton *ToolBandBtn = nullptr, *ClassicBtn = nullptr, *SmallBtn = nullptr, *NormalBtn = nullptr,
                 *LargeBtn = nullptr, *CompactBtn = nullptr, *NoncompactBtn = nullptr, *DocBarBtnT = nullptr,
                 *DocBarBtnL = nullptr, *DocBarBTnR = nullptr, *DocBarBtnB = nullptr, *DocBarBtnE = nullptr,
                 *CBoardBtnL = nullptr, *CBoardBtnR = nullptr, *CBoardBtnLR = nullptr;
    TCheckBox *DocBarBtn = nullptr, *DocBarHideBtn = nullptr, *AutohideBtn = nullptr, *CBoardBtn = nullptr,
              *RulerBtn = nullptr, *SoundBtn = nullptr, *BackupBtn1 = nullptr;
    TPanel *DocBarPanel = nullptr, *CBoardPanel = nullptr;
    TButton* BackupBtn2 = nullptr;
    TListBox* ColSchemeBox = nullptr;
    // The colours of each entry of the scheme list, in their text form.
    std::vector<std::string> SchemeTexts;
    // The empty documents the Document Bar page opened, closed again when the wizard ends.
    std::vector<model::TDoc*> DemoDocuments;
    void OpenDemonstrationDocuments();
    void CloseDemonstrationDocuments();
    // The tick count of the last blink or keystroke.
    unsigned long long LastBlink = 0;
    // The typewriter demonstration of the sounds page: how much of its text is typed, and the
    // pause before the next keystroke.
    std::size_t TypedCount = 0;
    unsigned long long KeystrokePause = 0;
    // One keystroke of the demonstration into the active document, or, after the last
    // character, the document reset by undoing all its changes.
    void TypewriterStep(unsigned long long now);

    // Offers the pages: all but the sounds page unless the basic typewriter scheme is there.
    void BuildPageList(bool soundsPage);
    void ShowPage();
    void ControlChange(TObject* sender);
    void PaintBoxLPaint();
    void PaintBoxTPaint();
    void TimerTick();
    // The 50 ms timer of the blinking.
    void StartTimer();
    // Clears the attention flags and repaints what they marked.
    void ClearAttention();
    // The cancel question; true when the wizard is to close with Cancel.
    bool AskCancel();
    int PagePosition() const;

protected:
    void ResourcesRead() override;
    void ControlProc(TMessage& message) override;

private:
    void PlaceSwatches();
    void RunCommand(int command);
    bool showing_ = false;
    bool timer_ = false;
    bool decided_ = false;
    // The strip's picture at the interface's scale, read on the first paint (empty when the
    // build has none).
    std::shared_ptr<TBitmap> stepPicture_;
    bool stepPictureRead_ = false;
};

// The document window's colours from a scheme's text form (the settings' current scheme), on
// screen at once.
void ApplyColorScheme(const std::string& colors, const std::u16string& name);

// Runs the wizard: true at the program's first start, false from its command.
void RunQuickPersonalization(bool firstRun);

}  // namespace dialogs
