// The language chooser (recent languages first, then every language) and the chooser of the
// two keyboard layouts of a conversion between layouts.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/BaseForms.h"

class TListBox;
class TLayoutManager;
class TLanguageItemGlyphs;

namespace dialogs {

extern const TClass TChooseLangFormClass;
extern const TClass TChooseKeyLayoutFormClass;

class TChooseLangForm : public TStdDlgForm {
public:
    explicit TChooseLangForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TChooseLangFormClass; }
    void Fill(std::uint32_t language, int flags);
    // The id of the selected item, 0x80000000 when none is selected.
    std::uint32_t SelectedLanguage();

    TListBox* LangLstBx = nullptr;
    std::uint32_t Language = 0x80000000u;
    int Flags = 0;
    int RecentCount = 0;

protected:
    void ResourcesRead() override;
};

class TChooseKeyLayoutForm : public TStdDlgForm {
public:
    explicit TChooseKeyLayoutForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TChooseKeyLayoutFormClass; }
    void Fill(const TLayoutManager& layouts, int source, int destination);
    void BxClick(TListBox* list);

    TListBox* SrcBx = nullptr;
    TListBox* DestBx = nullptr;
    int Source = 0;
    int Destination = 0;
    bool EventsOn = false;

protected:
    void ResourcesRead() override;

private:
    void SelectBoth();
};

// The spellchecker mark of language rows; none by default (the proofing tools install theirs).
void SetLanguageItemGlyphs(TLanguageItemGlyphs* glyphs);
// The installed mark, null when none is; every language list of the dialogs draws with it.
TLanguageItemGlyphs* LanguageItemGlyphs();

// True on OK when the language changed or flags bit 1 is set; the language then receives the
// choice. Bit 0 lists "no proofing" (1024). OK always makes the choice the most recent language.
bool ChooseLanguage(std::uint32_t& language, int flags, const std::u16string& caption, int helpTopic);
// The layouts as indexes of the layout manager's list; true on OK with both chosen.
bool ChooseKeyLayout(const TLayoutManager& layouts, int& source, int& destination);

}  // namespace dialogs
