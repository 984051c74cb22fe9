#include "shell/settings/HotKeySettingsOwner.h"

#include "commands/HotKeys.h"

namespace {

const char* const kValueKeys[commands::kValueKeyListCount] = {"ComplexCmdHotKeys0", "ComplexCmdHotKeys1",
                                                               "ComplexCmdHotKeys2", "ComplexCmdHotKeys3"};

}  // namespace

void THotKeySettingsOwner::LoadSettings(TSettingsStorage& storage) {
    storage.OpenSection("General");
    std::vector<std::uint8_t> bytes = storage.ReadBinary("HotKeyOverridesEx");
    // An absent or empty value holds no record.
    manager_.bindings = bytes.empty() ? std::vector<std::uint8_t>{0, 0, 0, 0} : std::move(bytes);
    for (int list = 0; list < commands::kValueKeyListCount; ++list)
        manager_.valueKeys[static_cast<std::size_t>(list)] = SplitSettingsList(storage.ReadRawString(kValueKeys[list]));
    manager_.symbolKeys = SplitSettingsList(storage.ReadRawString("SymbolHotKeys"));
}

void THotKeySettingsOwner::SaveSettings(TSettingsStorage& writer) {
    writer.WriteBinary("HotKeyOverridesEx", manager_.bindings.data(), manager_.bindings.size());
    for (int list = 0; list < commands::kValueKeyListCount; ++list)
        writer.WriteStringIfNonEmpty(kValueKeys[list], JoinSettingsList(manager_.valueKeys[static_cast<std::size_t>(list)]));
    writer.WriteStringIfNonEmpty("SymbolHotKeys", JoinSettingsList(manager_.symbolKeys));
}

void LoadAndRegisterHotKeySettings() {
    static std::unique_ptr<THotKeySettingsOwner> owner;
    owner = std::make_unique<THotKeySettingsOwner>(commands::HotKeyManager());
    TOptionsHolder& holder = GetOptionsHolder();
    if (!holder.Switches.dontLoadSettings)
        owner->LoadSettings(holder.OpenStorage());
    holder.Register(SettingsSlot::HotKeys, owner.get());
}
