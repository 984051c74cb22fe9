// The hot-key manager's settings in section "General": the user's binding records
// ("HotKeyOverridesEx"), the four value-key lists ("ComplexCmdHotKeys0" to "3") and the symbol
// keys ("SymbolHotKeys"). The favourite symbols ("FavSymbols") are the options record's, which
// the options holder reads and writes itself.
#pragma once

#include "shell/settings/OptionsHolder.h"

namespace commands {
class THotKeyManager;
}

class THotKeySettingsOwner : public TSettingsSectionOwner {
public:
    explicit THotKeySettingsOwner(commands::THotKeyManager& manager) : manager_(manager) {}
    // Opens section "General" and reads the three kinds of values.
    void LoadSettings(TSettingsStorage& storage) override;
    // Writes into the open section "General".
    void SaveSettings(TSettingsStorage& writer) override;

private:
    commands::THotKeyManager& manager_;
};

// Reads the program's hot keys from the program's settings storage and registers them to be
// written with the settings; start-up runs it once the storage is open, before the main window.
void LoadAndRegisterHotKeySettings();
