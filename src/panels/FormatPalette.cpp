/*
 * Keeps a program-wide list of named formats as the styles of a hidden document, so the RTF reader
 * and writer double as its storage format. The one instance is built on first use: its constructor
 * looks for stored settings text and falls back to the built-in resource when that text is empty
 * or yields no styles. The methods that change the list set Customised, and that flag decides
 * whether a settings save writes anything. Rows count from 0 while the style list keeps one more
 * style in front, so row access shifts by one.
 */
#include "panels/FormatPalette.h"

#include <algorithm>
#include <cstring>

#include "commands/HotKeys.h"
#include "files/DocOpen.h"
#include "files/RtfWriter.h"
#include "framework/FileUtils.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Styles.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/settings/SettingsStorage.h"

namespace panels {

namespace {

std::unique_ptr<TFormatPalette>& FormatPaletteInstance() {
    static std::unique_ptr<TFormatPalette> palette;
    return palette;
}

class FormatPaletteSettings : public TSettingsSectionOwner {
public:
    void SaveSettings(TSettingsStorage& writer) override { FormatPalette().SaveToSettings(writer); }
};

std::unique_ptr<FormatPaletteSettings>& FormatPaletteSettingsOwner() {
    static std::unique_ptr<FormatPaletteSettings> owner;
    return owner;
}

// The length comes from the loader, since resource data need not end in a zero. A missing or empty
// resource gives an empty string, which LoadFromText turns into an empty palette.
std::string DefaultText() {
    std::size_t size = 0;
    const void* data = LoadResourceData("FMTPALETTE", "FMTPALETTE", size);
    return data && size ? std::string(static_cast<const char*>(data), size) : std::string();
}

std::u16string Numbered(int n) { return u"Format " + Utf8ToWide(std::to_string(n)); }

}  // namespace

// Stored text is looked up only while the settings owner is registered; a palette made before
// RegisterFormatPaletteSettings starts from the built-in formats.
TFormatPalette::TFormatPalette() {
    document_ = std::make_unique<model::TDoc>(true);
    std::string stored;
    if (FormatPaletteSettingsOwner()) {
        TOptionsHolder& holder = GetOptionsHolder();
        if (!holder.Switches.dontLoadSettings) {
            TSettingsStorage& storage = holder.OpenStorage();
            storage.OpenSection("General");
            stored = storage.ReadRawString("FormatPalette");
        }
    }
    // Set before loading, because LoadDefault clears it again, while stored text that opens leaves
    // it true and so is written back at the next save.
    Customised = true;
    if (stored.empty() || !LoadFromText(stored))
        LoadDefault();
}

TFormatPalette::~TFormatPalette() = default;

bool TFormatPalette::LoadFromText(const std::string& rtf) {
    std::unique_ptr<model::TDoc> opened =
        rtf.empty() ? nullptr : files::OpenHiddenDocumentFromMemory(rtf.data(), rtf.size(), model::DocFormat::Rtf);
    const bool ok = opened != nullptr && opened->styleList && opened->styleList->Count() > 0;
    // The document is replaced on failure too, so references taken earlier from Item() or
    // Document() do not outlive a load.
    document_ = ok ? std::move(opened) : std::make_unique<model::TDoc>(true);
    return ok;
}

void TFormatPalette::LoadDefault() {
    LoadFromText(DefaultText());
    Customised = false;
}

std::string TFormatPalette::SaveToText() {
    files::SaveOptions options;
    options.settingsDocument = true;
    options.supercompact = true;
    std::string text = files::WriteRtfToString(*document_, options);
    // Line ends are no part of RTF: the writer ends a control word before each one.
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

void TFormatPalette::SaveToSettings(TSettingsStorage& writer) {
    if (Customised)
        writer.WriteString("FormatPalette", SaveToText());
}

int TFormatPalette::Count() const {
    // Four styles give three rows; an empty list gives 0, not -1.
    return document_->styleList ? std::max(0, document_->styleList->Count() - 1) : 0;
}

// There is no range check: the row must lie within 0 and Count() - 1.
model::TStyle& TFormatPalette::Item(int row) { return (*document_->styleList)[row + 1]; }
const model::TStyle& TFormatPalette::Item(int row) const { return (*document_->styleList)[row + 1]; }

// A given charFormat must point to a whole model::CharFormat, since its bytes are copied over the
// all-mixed start value.
int TFormatPalette::AddItem(const void* charFormat) {
    model::TStyleList& styles = *document_->styleList;
    auto style = std::make_unique<model::TStyle>(&styles);
    style->format = model::AllMixedCharFormat();
    style->parFormat = model::AllMixedParFormat();
    if (charFormat)
        std::memcpy(&style->format, charFormat, sizeof(model::CharFormat));
    // With "Format 1" and "Format 3" present, the search stops at 2. The comparison here is exact,
    // unlike the one in ValidateName.
    int n = 1;
    for (;; ++n) {
        const std::u16string name = Numbered(n);
        bool taken = false;
        for (int row = 0; row < Count() && !taken; ++row)
            taken = Item(row).baseName == name;
        if (!taken)
            break;
    }
    style->baseName = style->displayName = Numbered(n);
    styles.Add(std::move(style));
    Customised = true;
    return Count() - 1;
}

std::u16string TFormatPalette::ValidateName(int row, const std::u16string& name) const {
    if (name.empty())
        return u"This value cannot be blank.";
    if (name.size() > static_cast<std::size_t>(kMaxFormatNameLength))
        return u"Format name cannot be longer than " + Utf8ToWide(std::to_string(kMaxFormatNameLength)) +
               u" characters.";
    // The row itself is skipped, so an item can keep its name or change only its capitals.
    for (int other = 0; other < Count(); ++other)
        if (other != row && SameTextW(Item(other).baseName, name))
            return u"The Format Palette already includes a format with the \"" + name +
                   u"\" name.\rPlease choose another name.";
    return {};
}

void TFormatPalette::Rename(int row, const std::u16string& name) {
    Item(row).baseName = Item(row).displayName = name;
    Customised = true;
}

// Swaps contents through a temporary copy while the style objects stay in place, so a reference to
// a row shows the other item afterwards.
bool TFormatPalette::MoveItem(int row, int delta) {
    const int target = row + delta;
    if (row < 0 || row >= Count() || target < 0 || target >= Count())
        return false;
    model::TStyleList& styles = *document_->styleList;
    std::unique_ptr<model::TStyle> kept = model::TStyle::CreateCopy(&styles, Item(row));
    Item(row).Assign(Item(target));
    Item(target).Assign(*kept);
    // Each style's paragraph format names its own index.
    model::SetParFormatAttr(Item(row).parFormat, model::ParAttr::Style, row + 1);
    model::SetParFormatAttr(Item(target).parFormat, model::ParAttr::Style, target + 1);
    Customised = true;
    return true;
}

void TFormatPalette::DeleteItem(int row) {
    if (row < 0 || row >= Count())
        return;
    document_->styleList->DeleteStyle(row + 1);
    Customised = true;
}

std::u16string TFormatPalette::ItemText(int row, bool withHotKey) const {
    const model::TStyle& style = Item(row);
    if (!withHotKey || style.hotKey == 0)
        return style.baseName;
    return style.baseName + u" (" +
           Utf8ToWide(commands::THotKeyManager::KeyText(static_cast<commands::HotKeyCode>(style.hotKey))) + u")";
}

TFormatPalette& FormatPalette() {
    // The pointer is set only after the constructor returns, so nothing the constructor runs may
    // call FormatPalette().
    if (!FormatPaletteInstance())
        FormatPaletteInstance() = std::make_unique<TFormatPalette>();
    return *FormatPaletteInstance();
}

bool FormatPaletteExists() { return FormatPaletteInstance() != nullptr; }

void FreeFormatPalette() { FormatPaletteInstance().reset(); }

void RegisterFormatPaletteSettings() {
    FormatPaletteSettingsOwner() = std::make_unique<FormatPaletteSettings>();
    GetOptionsHolder().Register(SettingsSlot::FormatPalette, FormatPaletteSettingsOwner().get());
}

void UnregisterFormatPaletteSettings() {
    // The holder was given a plain pointer, so it must let go before the owner is destroyed.
    GetOptionsHolder().Unregister(SettingsSlot::FormatPalette);
    FormatPaletteSettingsOwner().reset();
}

}  // namespace panels
