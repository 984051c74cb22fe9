/*
 * Lets the toolbar manager load and save its layouts through whichever settings section is open,
 * by wrapping the storage in the small byte-array interface the manager expects.
 */
#include "shell/settings/ToolbarSettingsOwner.h"

#include "commands/Toolbars.h"

namespace {

// The open section of a settings storage as the toolbar layouts see it.
class StorageSection : public commands::ToolbarSettingsStore {
public:
    explicit StorageSection(TSettingsStorage& storage) : storage_(storage) {}
    std::vector<std::uint8_t> ReadBinary(const std::string& name) override { return storage_.ReadBinary(name); }
    void WriteBinary(const std::string& name, const std::vector<std::uint8_t>& bytes) override {
        storage_.WriteBinary(name, bytes.data(), bytes.size());
    }

private:
    TSettingsStorage& storage_;
};

}  // namespace

void TToolbarSettingsOwner::LoadSettings(TSettingsStorage& storage) {
    // The adapter lives for this call alone, so the manager must not keep a reference to it.
    StorageSection section(storage);
    manager_.LoadSettings(section);
}

void TToolbarSettingsOwner::SaveSettings(TSettingsStorage& writer) {
    StorageSection section(writer);
    manager_.SaveSettings(section);
}

void RegisterToolbarSettings() {
    // Static because the holder is given its address, which must stay valid after this function
    // returns.
    static TToolbarSettingsOwner owner(commands::GetToolbarManager());
    GetOptionsHolder().Register(SettingsSlot::Toolbars, &owner);
}
