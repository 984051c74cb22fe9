// The hyphenation dialogs: the document's hyphenation settings, a language's custom hyphenated
// words, and the word-by-word question of manual hyphenation with its hyphenation box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "framework/controls/Controls.h"
#include "platform/Types.h"

class TButton;
class TCheckBox;
class TEdit;
class TLabel;
class TListBox;
class TUpDownEdit;

namespace proofing {

class TLangHyphData;

extern const TClass THyphOptFormClass;
extern const TClass TCustomizeHyphFormClass;
extern const TClass TManualHyphFormClass;
extern const TClass THyphenationBoxClass;

// A document's hyphenation settings as the options dialog edits them.
struct THyphenationSettings {
    std::uint8_t autoHyphenation = 0;
    std::uint8_t hyphenateCapitals = 1;
    std::int32_t zone = 360;  // twips
    std::int32_t limit = 0;   // consecutive hyphenated lines, 0 for no limit
};

// 0 OK, 1 cancelled, 2 manual hyphenation asked for; the settings take the values on 0 and 2.
int ShowHyphenationOptions(THyphenationSettings& settings, LANGID language);
// True on OK, with the language's custom words replaced.
bool CustomizeHyphenation(TLangHyphData& data, const std::u16string& initialPattern);
// False on Cancel; else true with the chosen position (characters before the break), -1 for
// Don't Hyphenate. The word is in the language's code page.
bool AskManualHyphenation(const std::string& word, LANGID language, const std::vector<int>& suggestions,
                          int& position, int keepRight, int keepLeft);
// Installs AskManualHyphenation as the editing layer's manual hyphenation dialog.
void InstallManualHyphenationDialog();
void RemoveManualHyphenationDialog();

// The word with its character boundaries, suggested breaks and the selected break.
class THyphenationBox : public TCustomControl {
public:
    explicit THyphenationBox(TComponent* owner);
    const TClass* ClassType() const override { return &THyphenationBoxClass; }

    // Sets the word (UTF-16) and measures its boundaries in the box's font.
    void SetWord(const std::u16string& word);
    std::vector<int> Suggestions;
    int KeepLeft = 1, KeepRight = 1;  // characters at each end that stay together
    int Selected() const { return selected_; }
    // Clamped to the boundaries after KeepLeft … before the last KeepRight characters; -1 stays -1.
    void Select(int position);
    // The last suggestion in range, or -1.
    void SelectLastSuggestion();
    // The boundary nearest to x (4 pixels of slack each side), or -1.
    int BoundaryAt(int x) const;
    const std::vector<int>& Boundaries() const { return boundaries_; }
    SIZE TextSize() const { return textSize_; }
    TNotifyEvent OnSelect;

protected:
    void Paint(HDC dc) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    std::u16string word_;
    std::vector<int> boundaries_;
    SIZE textSize_{};
    int selected_ = -1;
};

class THyphOptForm : public TStdDlgForm {
public:
    explicit THyphOptForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &THyphOptFormClass; }
    TCheckBox *AutoBx = nullptr, *CapsBx = nullptr;
    TUpDownEdit *HyphZoneEdt = nullptr, *HyphLimitEdt = nullptr;
    TButton *CustomizeBtn = nullptr, *ManBtn = nullptr;
    LANGID Language = 0;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

class TCustomizeHyphForm : public TStdDlgForm {
public:
    explicit TCustomizeHyphForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TCustomizeHyphFormClass; }
    TEdit* PatternEdt = nullptr;
    TButton *AddBtn = nullptr, *DelBtn = nullptr, *LoadBtn = nullptr, *SaveBtn = nullptr;
    TListBox* PatternLstBx = nullptr;
    // The sorted words without hyphens, parallel to the list box's hyphenated forms.
    std::vector<std::u16string> Words;
    UINT CodePage = 1252;
    void Refresh(bool fromList);
    std::u16string Pattern() const;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    void Add();
    void Delete();
    void LoadFromFile();
    void SaveToFile();
};

class TManualHyphForm : public TFormEx {
public:
    explicit TManualHyphForm(TComponent* owner) : TFormEx(owner) {}
    const TClass* ClassType() const override { return &TManualHyphFormClass; }
    TLabel *Lbl1 = nullptr, *Lbl2 = nullptr;
    TButton *YesBtn = nullptr, *NoBtn = nullptr, *CustomizeBtn = nullptr, *CancelBtn = nullptr;
    THyphenationBox* Box = nullptr;
    // Places the box, the labels and the buttons around the word.
    void Arrange();
    void SelectionChanged();

protected:
    void ResourcesRead() override;
};

}  // namespace proofing
