// The toolbar manager's two layouts in the settings file: read and written by the options
// holder in section "General", as "Toolbars" (tool bands) and "ToolbarsClassic".
#pragma once

#include "shell/settings/OptionsHolder.h"

namespace commands {
class TToolbarManager;
}

class TToolbarSettingsOwner : public TSettingsSectionOwner {
public:
    explicit TToolbarSettingsOwner(commands::TToolbarManager& manager) : manager_(manager) {}
    void LoadSettings(TSettingsStorage& storage) override;
    void SaveSettings(TSettingsStorage& writer) override;

private:
    commands::TToolbarManager& manager_;
};

// Registers the program's toolbar manager with the program's options holder; the start-up does
// it before the settings are loaded.
void RegisterToolbarSettings();
