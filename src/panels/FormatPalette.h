// The Format Palette: the program-wide named formats, each a character format with a
// paragraph format and an optional hot key, that the user applies to the selection or loads into
// the Format Brush. They are the styles of a private document after its first ("Normal"); the
// settings keep the palette as RTF text once the user changed it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TSettingsStorage;

namespace model {
class TDoc;
class TStyle;
}  // namespace model

namespace panels {

inline constexpr int kMaxFormatNameLength = 255;

class TFormatPalette {
public:
    TFormatPalette();
    ~TFormatPalette();
    TFormatPalette(const TFormatPalette&) = delete;
    TFormatPalette& operator=(const TFormatPalette&) = delete;

    // Opens the palette document from RTF text; a text that does not open leaves an empty
    // palette and gives false.
    bool LoadFromText(const std::string& rtf);
    // The built-in palette; no longer customised.
    void LoadDefault();
    // The palette document as compact RTF on one line.
    std::string SaveToText();
    // Writes "FormatPalette" into the open section only when the palette was customised.
    void SaveToSettings(TSettingsStorage& writer);

    int Count() const;
    // Row r is style r + 1.
    model::TStyle& Item(int row);
    const model::TStyle& Item(int row) const;
    model::TDoc& Document() { return *document_; }
    bool Customised = true;

    // A new item at the end, named "Format %d" with the smallest free number; its character
    // format is the given one (unset slots otherwise). The new row.
    int AddItem(const void* charFormat = nullptr);
    // Why the name cannot be the row's (empty when it can): blank, too long, or another item's
    // name in any capitals.
    std::u16string ValidateName(int row, const std::u16string& name) const;
    void Rename(int row, const std::u16string& name);
    // Exchanges the row with its neighbour (delta −1 or +1); false outside the rows.
    bool MoveItem(int row, int delta);
    void DeleteItem(int row);
    // The item's name, with its hot key's text in brackets when asked and set.
    std::u16string ItemText(int row, bool withHotKey) const;

private:
    std::unique_ptr<model::TDoc> document_;
};

TFormatPalette& FormatPalette();
bool FormatPaletteExists();
void FreeFormatPalette();

// The settings' owner of the palette: reads it when the palette is made, writes it at every
// settings save (making the palette when needed).
void RegisterFormatPaletteSettings();
void UnregisterFormatPaletteSettings();

}  // namespace panels
