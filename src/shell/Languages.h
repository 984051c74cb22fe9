// Languages and keyboard layouts: TLangManager names every Windows language and keeps the
// user's recently used ones; TLayoutManager converts characters typed on the wrong layout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "shell/settings/OptionsHolder.h"

class TCanvas;

inline constexpr int kNoProofingLanguage = 1024;
inline constexpr std::uint32_t kMixedLanguage = 0x80000000u;
inline constexpr std::size_t kLanguageHistorySize = 8;

struct TLanguageItem {
    std::u16string name;
    int id;
};

// The spellchecker mark of language lists: the proofing service tells whether a language has a
// spellchecker, the shared glyph strip draws the mark.
class TLanguageItemGlyphs {
public:
    virtual ~TLanguageItemGlyphs() = default;
    virtual bool HasSpellchecker(int language) = 0;
    // Draws the mark with its left edge at x, centred on the row; returns its width.
    virtual int DrawSpellcheckerMark(TCanvas& canvas, int x, int centreY) = 0;
};

class TLangManager : public TSettingsSectionOwner {
public:
    // Builds the list of every language the locale data names (and Latin).
    TLangManager();

    const std::vector<TLanguageItem>& Languages() const { return languages_; }
    std::u16string GetLanguageName(std::uint32_t id) const;

    // Most recent first; 1024 is never kept.
    const std::vector<int>& History() const { return history_; }
    void AddToHistory(int id);
    void ClearHistory() { history_.clear(); }
    // From section "LangHistory". Without a saved count: the user's language, then the
    // languages of the available spellcheckers (asked of the source only then), the first
    // spellchecker's language ending on top.
    void LoadHistory(TSettingsStorage& storage,
                     const std::function<std::vector<int>()>& spellcheckerLanguages = nullptr);
    void SaveHistory(TSettingsStorage& writer) const;
    void SaveSettings(TSettingsStorage& writer) override { SaveHistory(writer); }

    // The history, then "<none>" when asked for, then every language; then `id` when it is a
    // real language not listed yet.
    std::vector<TLanguageItem> FillLanguageList(bool includeNone, std::uint32_t id) const;
    // One item of a language list, in the canvas brush and font; `separator` draws the two
    // lines that set the history apart from the full list. `glyphs` may be null (not owned).
    void DrawLanguageItem(int id, TCanvas& canvas, bool separator, const RECT& rect,
                          TLanguageItemGlyphs* glyphs = nullptr) const;
    // The row of the language-specific AutoCorrect flags, -1 for languages without any.
    int LanguageFlagsIndex(int id) const;

private:
    std::vector<TLanguageItem> languages_;
    std::vector<int> history_;
};

// Created on first use; its history is read from the settings storage then.
TLangManager& GetLangManager();
// The languages of the spellcheckers at hand, in the spellcheck manager's order: the first
// start's language history lists them after the user's own language. None until installed.
void SetSpellcheckerLanguagesSource(std::function<std::vector<int>()> source);

// What the layout manager needs of the system's keymaps. The program's source wraps the
// platform's layouts; tests give fixed tables.
class TKeymapSource {
public:
    virtual ~TKeymapSource() = default;
    virtual std::vector<HKL> InstalledLayouts() = 0;
    virtual HKL ThreadLayout() = 0;
    // Key (low byte) and shift state (0x100 Shift, 0x200 Ctrl, 0x400 Alt); -1 when no key types it.
    virtual int KeyForChar(char16_t c, HKL layout) = 0;
    // The character the key gives with Shift up or down; 0 when none.
    virtual char16_t CharForKey(int vk, bool shift, HKL layout) = 0;
};

// The system's keymaps through the platform's keyboard layouts.
TKeymapSource& PlatformKeymaps();

inline std::uint16_t LayoutLanguage(HKL layout) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(layout) & 0xFFFF);
}

class TLayout {
public:
    // The language's display name comes from `names` when given (not owned).
    TLayout(HKL layout, TKeymapSource& keymaps, const TLangManager* names);
    HKL Handle() const { return layout_; }
    const std::u16string& Name() const { return name_; }
    UINT CodePage() const { return codePage_; }
    UINT Charset() const { return charset_; }
    // Key and shift state per 8-bit character code of the layout's code page, -1 for none.
    std::int16_t KeyOf(std::uint8_t code) const { return keys_[code]; }

private:
    HKL layout_;
    std::u16string name_;
    UINT codePage_;
    UINT charset_;
    std::int16_t keys_[256];
};

class TLayoutManager {
public:
    // Neither the keymaps nor the language names are owned.
    explicit TLayoutManager(TKeymapSource& keymaps, const TLangManager* names = nullptr)
        : keymaps_(keymaps), names_(names) {}

    void Reload();
    int Count() const { return static_cast<int>(layouts_.size()); }
    const TLayout& Layout(int index) const { return *layouts_[static_cast<std::size_t>(index)]; }
    int CurrentIndex() const { return current_; }
    HKL CurrentLayout() { return keymaps_.ThreadLayout(); }
    int IndexOfLanguage(int language) const;
    // The character the source layout's key for `c` gives on the target layout; `c` itself
    // when the source cannot type it, a space for a control character.
    char16_t ConvertChar(char16_t c, int source, int target) const;

private:
    TKeymapSource& keymaps_;
    const TLangManager* names_;
    std::vector<std::unique_ptr<TLayout>> layouts_;
    int current_ = 0;
};

// The program's layout manager over the system's keymaps, made and filled with the shared
// objects and freed with them; null before and after.
extern TLayoutManager* LayoutManager;
