/*
 * Builds a sorted list of the Windows languages, keeps a short history of recently used language
 * ids and converts characters from one keyboard layout to another. TLangManager fills its list
 * once, in its constructor; the shared instance then loads its history from the settings storage
 * and is registered there as the owner of that section. TLayoutManager holds one TLayout per
 * installed layout and reaches the system through a TKeymapSource, which PlatformKeymaps supplies.
 * Its list is empty until Reload has run, and until then ConvertChar gives characters back
 * unchanged.
 */
#include "shell/Languages.h"

#include <algorithm>

#include "framework/graphics/Canvas.h"
#include "framework/CodePages.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/ServicePorts.h"
#include "platform/Keyboard.h"
#include "platform/Nls.h"

namespace {

struct LanguageFlagsRow {
    int primaryLanguage;
    int flagCount;
};
// Languages with AutoCorrect flags of their own.
constexpr LanguageFlagsRow kLanguageFlags[] = {{12, 3}};

std::u16string LocaleLanguageName(int id) {
    char16_t buffer[128] = {};
    const int length = GetLocaleInfoW(static_cast<LCID>(id), LOCALE_SLANGUAGE, buffer, 128);
    if (length <= 0)
        return {};
    return std::u16string(buffer);  // cut at the first NUL
}

class TPlatformKeymaps : public TKeymapSource {
public:
    std::vector<HKL> InstalledLayouts() override {
        // The first call, with size 0, returns the number of layouts and the second fills the
        // buffer. The list is then cut to the second count, so a layout removed between the calls
        // leaves no empty handle behind.
        std::vector<HKL> layouts(static_cast<std::size_t>(std::max(GetKeyboardLayoutList(0, nullptr), 0)));
        const int count = GetKeyboardLayoutList(static_cast<int>(layouts.size()), layouts.data());
        layouts.resize(static_cast<std::size_t>(std::max(count, 0)));
        return layouts;
    }
    HKL ThreadLayout() override { return GetKeyboardLayout(0); }
    int KeyForChar(char16_t c, HKL layout) override {
        const SHORT key = VkKeyScanExW(c, layout);
        // VkKeyScanExW gives the key in the low byte and the shift state in the high byte; the
        // mask keeps Shift, Ctrl and Alt. A capital A typed with Shift gives 0x0141.
        return key == -1 ? -1 : key & 0x07FF;  // the shift bits sit where TLayout keeps them
    }
    char16_t CharForKey(int vk, bool shift, HKL layout) override {
        BYTE state[256] = {};
        if (shift)
            state[VK_SHIFT] = 0x80;
        char16_t buffer[4] = {};
        const UINT scan = MapVirtualKeyExW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC, layout);
        // Flag 4 keeps a pending dead key of the user's typing as it is.
        const int count = ToUnicodeEx(static_cast<UINT>(vk), scan, state, buffer, 4, 4, layout);
        // A negative count means a dead key, whose spacing form stands in the buffer, so it counts
        // as a character as well.
        return count != 0 ? buffer[0] : 0;
    }
};

}  // namespace

TLayoutManager* LayoutManager = nullptr;

TKeymapSource& PlatformKeymaps() {
    static TPlatformKeymaps keymaps;
    return keymaps;
}

TLangManager::TLangManager() {
    // Sub-language 1 may be unnamed while 2 is named (a language known only by its regions).
    for (int primary = 1; primary <= 146; ++primary) {
        if (primary == 127)
            continue;
        for (int sub = 1; sub < 64; ++sub) {
            // A language id holds the sub-language from bit 10 upwards: primary language 9 with
            // sub-language 2 gives 9 + 2048 = 2057.
            const int id = primary + 1024 * sub;
            std::u16string name = LocaleLanguageName(id);
            if (name.empty() && id == 1142)
                name = u"Latin";
            if (!name.empty())
                languages_.push_back({name, id});
            else if (sub >= 2)
                break;
            if (id == 1142)
                break;
        }
    }
    std::stable_sort(languages_.begin(), languages_.end(), [](const TLanguageItem& a, const TLanguageItem& b) {
        return CompareLocaleIgnoreCaseW(a.name.c_str(), b.name.c_str()) < 0;
    });
}

std::u16string TLangManager::GetLanguageName(std::uint32_t id) const {
    if (id == kMixedLanguage || id == kNoProofingLanguage)
        return u"<none>";
    for (const TLanguageItem& item : languages_)
        if (static_cast<std::uint32_t>(item.id) == id)
            return item.name;
    return Utf8ToWide("<Unknown language (ID: " + std::to_string(static_cast<std::int32_t>(id)) + ")>");
}

// Moves the id to the front. An earlier entry for it is removed first, so the history holds no
// duplicates, and when it grows beyond kLanguageHistorySize the oldest entry falls off the end.
void TLangManager::AddToHistory(int id) {
    history_.erase(std::remove(history_.begin(), history_.end(), id), history_.end());
    if (id == kNoProofingLanguage)
        return;
    history_.insert(history_.begin(), id);
    if (history_.size() > kLanguageHistorySize)
        history_.resize(kLanguageHistorySize);
}

void TLangManager::LoadHistory(TSettingsStorage& storage,
                               const std::function<std::vector<int>()>& spellcheckerLanguages) {
    history_.clear();
    storage.OpenSection("LangHistory");
    const int userLanguage = GetUserDefaultLangID();
    const std::int32_t count = storage.ReadIntegerFull("Count", -1);
    if (count >= 0) {
        const int n = std::min<std::int32_t>(count, static_cast<std::int32_t>(kLanguageHistorySize));
        // Read from the last letter back to A, because each AddToHistory call puts its id in
        // front: a count of 3 reads C, B, A, and A ends on top as it was saved. The user's
        // language is the default for a key that is missing.
        for (int i = n - 1; i >= 0; --i)
            AddToHistory(storage.ReadIntegerFull(std::string(1, static_cast<char>('A' + i)), userLanguage));
        return;
    }
    AddToHistory(userLanguage);
    const std::vector<int> languages = spellcheckerLanguages ? spellcheckerLanguages() : std::vector<int>{};
    for (auto it = languages.rbegin(); it != languages.rend(); ++it)
        AddToHistory(*it);
}

void TLangManager::SaveHistory(TSettingsStorage& writer) const {
    writer.OpenSection("LangHistory");
    writer.WriteInteger("Count", static_cast<std::int32_t>(history_.size()));
    for (std::size_t i = 0; i < history_.size(); ++i)
        writer.WriteInteger(std::string(1, static_cast<char>('A' + i)), history_[i]);
}

std::vector<TLanguageItem> TLangManager::FillLanguageList(bool includeNone, std::uint32_t id) const {
    std::vector<TLanguageItem> list;
    for (int language : history_)
        list.push_back({GetLanguageName(static_cast<std::uint32_t>(language)), language});
    if (includeNone)
        list.push_back({u"<none>", kNoProofingLanguage});
    list.insert(list.end(), languages_.begin(), languages_.end());
    if (id != 0 && id != kMixedLanguage &&
        std::none_of(list.begin(), list.end(), [&](const TLanguageItem& i) { return static_cast<std::uint32_t>(i.id) == id; }))
        list.push_back({GetLanguageName(id), static_cast<int>(id)});
    return list;
}

void TLangManager::DrawLanguageItem(int id, TCanvas& canvas, bool separator, const RECT& rect,
                                    TLanguageItemGlyphs* glyphs) const {
    canvas.FillRect(rect);
    const int centreY = (rect.top + rect.bottom) / 2;
    int x = rect.left + 3;
    if (glyphs && glyphs->HasSpellchecker(id))
        x += glyphs->DrawSpellcheckerMark(canvas, x, centreY) + 3;
    const std::u16string name = GetLanguageName(static_cast<std::uint32_t>(id));
    canvas.TextOutW(x, centreY - canvas.TextHeight() / 2, name);
    if (separator) {
        canvas.Pen()->SetColor(canvas.Font()->Color());
        for (int row : {rect.bottom - 3, rect.bottom - 1}) {
            canvas.MoveTo(rect.left, row);
            canvas.LineTo(rect.right, row);
        }
    }
}

int TLangManager::LanguageFlagsIndex(int id) const {
    for (std::size_t i = 0; i < std::size(kLanguageFlags); ++i)
        if (kLanguageFlags[i].primaryLanguage == id && kLanguageFlags[i].flagCount > 0)
            return static_cast<int>(i);
    return -1;
}

namespace {

std::function<std::vector<int>()> spellcheckerLanguagesSource;

}  // namespace

void SetSpellcheckerLanguagesSource(std::function<std::vector<int>()> source) {
    spellcheckerLanguagesSource = std::move(source);
}
QUILLORA_SERVICE_PORT(SetSpellcheckerLanguagesSource, spellcheckerLanguagesSource != nullptr);

TLangManager& GetLangManager() {
    static TLangManager* manager = [] {
        // Created with new and not deleted here, so the pointer registered with the settings
        // holder stays valid for the rest of the run.
        auto* created = new TLangManager();
        created->LoadHistory(GetOptionsHolder().OpenStorage(), spellcheckerLanguagesSource);
        GetOptionsHolder().Register(SettingsSlot::LangHistory, created);
        return created;
    }();
    return *manager;
}

TLayout::TLayout(HKL layout, TKeymapSource& keymaps, const TLangManager* names) : layout_(layout) {
    const LANGID language = LayoutLanguage(layout);
    if (names)
        name_ = names->GetLanguageName(language);
    codePage_ = CodePageOfLocale(language);
    charset_ = CharsetOfLocale(language, true);
    for (int code = 0; code < 256; ++code) {
        const std::u16string c = AnsiToWideCP(std::string(1, static_cast<char>(code)), codePage_);
        // A code that does not decode to exactly one character, such as the lead byte of a
        // double-byte page, gets -1 and is left unchanged by ConvertChar.
        keys_[code] = c.size() == 1 ? static_cast<std::int16_t>(keymaps.KeyForChar(c[0], layout)) : -1;
    }
}

void TLayoutManager::Reload() {
    layouts_.clear();
    for (HKL layout : keymaps_.InstalledLayouts())
        layouts_.push_back(std::make_unique<TLayout>(layout, keymaps_, names_));
    const HKL current = keymaps_.ThreadLayout();
    for (int i = Count() - 1; i >= 0; --i)
        if (Layout(i).Handle() == current) {
            current_ = i;
            break;
        }
}

int TLayoutManager::IndexOfLanguage(int language) const {
    for (int i = Count() - 1; i >= 0; --i)
        if (LayoutLanguage(Layout(i).Handle()) == language)
            return i;
    return current_;
}

// Goes from the character to a key through the source's table, then from that key to a character
// on the target, keeping Shift and dropping Ctrl and Alt. On a US layout q is key 0x51; the
// Russian layout gives й for that key. Indexes out of range and characters without a key come back
// as they are.
char16_t TLayoutManager::ConvertChar(char16_t c, int source, int target) const {
    if (source < 0 || source >= Count() || target < 0 || target >= Count())
        return c;
    const TLayout& from = Layout(source);
    // The key tables are indexed by the layout's own 8-bit code page.
    const std::string code = WideToAnsiCP(std::u16string(1, c), from.CodePage());
    // A character outside the source's page, or one its page turns into "?", has no key there.
    if (code.size() != 1 || (code[0] == '?' && c != u'?'))
        return c;
    const std::int16_t entry = from.KeyOf(static_cast<std::uint8_t>(code[0]));
    if (entry == -1)
        return c;
    const char16_t result = keymaps_.CharForKey(entry & 0xFF, (entry & 0x100) != 0, Layout(target).Handle());
    if (result == 0)
        return c;
    return result < 32 ? u' ' : result;
}
