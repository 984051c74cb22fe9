/*
 * Plays sounds for numbered program events, taking each from a user override, the loaded sound
 * scheme or, for four message events, a system beep. PlayEventSound sets the repeat guard and
 * calls PlayEvent, which finds the source and passes it to PlaySample. That tries a DirectSound
 * stream first and falls back to the system's PlaySound. The scheme is loaded on first need, and
 * sounds played from its memory must stop before it is unloaded. CreateSoundManager loads the
 * settings and registers their saving; FreeSoundManager plays the exit sound and undoes both.
 */
#include "shell/sound/SoundManager.h"

#include <algorithm>
#include <cstring>

#include "framework/Format.h"
#include "framework/Utf8.h"
#include "framework/FileUtils.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/User.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/settings/SettingsStorage.h"
#include "shell/settings/StoredPaths.h"
#include "shell/SystemUtils.h"
#include "shell/sound/SoundPlayer.h"
#include "shell/sound/SoundSchemes.h"
#include "platform/ServicePorts.h"

// Null before CreateSoundManager and after FreeSoundManager; code reached outside that span has to
// test it.
TSoundManager* SoundManager = nullptr;

namespace {

// Must stay sorted by name in byte order, since EventIdByName searches it by halving. The
// underscore sorts after capital letters, so TYPE_CAPSLOCK precedes TYPE_CAPS_NUM_LOCK_WARNING.
const TSoundEventName kEvents[kSoundEventCount] = {
    {"ABOUT", 9000},
    {"ACTIVATEDOC", 4400},
    {"AUTOCORRECT", 2200},
    {"AUTOSAVE", 2065},
    {"AUTOSAVEDDOCSFOUND", 2070},
    {"AUTOSAVEDDOCSRESTORED", 2075},
    {"BOLD", 4200},
    {"BULLET", 4100},
    {"CALCULATE", 2660},
    {"CENTER", 4001},
    {"CLICK_URL", 10140},
    {"CLIPPYBANK_APPEND", 2380},
    {"CLIPPYBANK_CLEAR", 2400},
    {"CLIPPYBANK_CUT", 2385},
    {"CLIPPYBANK_PASTE", 2420},
    {"CLOSEDOC", 2040},
    {"CONFIRMATIONMSG", 1003},
    {"COPY", 2320},
    {"CUT", 2360},
    {"DATETIME", 2460},
    {"DELETE", 2300},
    {"DRAGDROP", 10020},
    {"EMAILDOC", 2120},
    {"ERRORMSG", 1001},
    {"EXIT", 220},
    {"FORMATBYTEMPLATE", 10080},
    {"HANDCAPTURE", 10040},
    {"HANDRELEASE", 10060},
    {"HELP", 8300},
    {"HIDEALL", 3020},
    {"INFORMATIONMSG", 1002},
    {"INS", 2520},
    {"ITALIC", 4220},
    {"JUSTIFY", 4003},
    {"LEFT", 4000},
    {"MAGNGLASS_ENLARGE", 10120},
    {"MAGNGLASS_SHRINK", 10100},
    {"MISSPELLEDWORD", 2180},
    {"MOUSE_CLICK", 13000},
    {"MOUSE_DOUBLECLICK", 13100},
    {"NEWDOC", 2000},
    {"OPENDOC", 2020},
    {"PASTE", 2340},
    {"POWERTYPE", 2190},
    {"PRINTDOC", 2080},
    {"PRINTPREVIEW", 2100},
    {"REDO", 2560},
    {"RIGHT", 4002},
    {"RULER_CHANGEMARGIN", 11020},
    {"RULER_DRAGBOX", 11040},
    {"RULER_DRAGTABSTOP", 11080},
    {"RULER_PLACETABSTOP", 11060},
    {"SAVEDOC", 2060},
    {"START", 200},
    {"STARTDRAG", 10000},
    {"STATISTICS", 2160},
    {"TAB_SWITCH", 11000},
    {"TEXTFOUND", 2500},
    {"TIPS", 8500},
    {"TOOLBAR_COMBOBOX_LISTDROP", 410},
    {"TOOLBAR_DROPDOWNMENU_DROP", 400},
    {"TYPE_BREAK", 12400},
    {"TYPE_CAPSLOCK", 12420},
    {"TYPE_CAPS_NUM_LOCK_WARNING", 12470},
    {"TYPE_DEFAULTKEY", 12000},
    {"TYPE_ENDOFLINE_WARNING", 12500},
    {"TYPE_KEY_0", 12200},
    {"TYPE_KEY_1", 12201},
    {"TYPE_KEY_2", 12202},
    {"TYPE_KEY_3", 12203},
    {"TYPE_KEY_4", 12204},
    {"TYPE_KEY_5", 12205},
    {"TYPE_KEY_6", 12206},
    {"TYPE_KEY_7", 12207},
    {"TYPE_KEY_8", 12208},
    {"TYPE_KEY_9", 12209},
    {"TYPE_KEY_A", 12100},
    {"TYPE_KEY_B", 12101},
    {"TYPE_KEY_C", 12102},
    {"TYPE_KEY_D", 12103},
    {"TYPE_KEY_E", 12104},
    {"TYPE_KEY_F", 12105},
    {"TYPE_KEY_G", 12106},
    {"TYPE_KEY_H", 12107},
    {"TYPE_KEY_I", 12108},
    {"TYPE_KEY_J", 12109},
    {"TYPE_KEY_K", 12110},
    {"TYPE_KEY_L", 12111},
    {"TYPE_KEY_M", 12112},
    {"TYPE_KEY_N", 12113},
    {"TYPE_KEY_O", 12114},
    {"TYPE_KEY_P", 12115},
    {"TYPE_KEY_Q", 12116},
    {"TYPE_KEY_R", 12117},
    {"TYPE_KEY_S", 12118},
    {"TYPE_KEY_T", 12119},
    {"TYPE_KEY_U", 12120},
    {"TYPE_KEY_V", 12121},
    {"TYPE_KEY_W", 12122},
    {"TYPE_KEY_X", 12123},
    {"TYPE_KEY_Y", 12124},
    {"TYPE_KEY_Z", 12125},
    {"TYPE_NUMLOCK", 12430},
    {"TYPE_SPACE", 12300},
    {"UNDERLINE", 4240},
    {"UNDO", 2540},
    {"WARNINGMSG", 1000},
    {"WRITINGTARGET", 15000},
};

// Null means that sounds go to the system function. PlayOnDevice clears it after a failure, which
// then lasts until SetDirectSoundCreate supplies another procedure.
DirectSoundCreateProc g_createDevice = &DirectSoundCreate;
TSoundManagerHooks g_soundManagerHooks;

// Events that may start even while six sounds play.
bool MayCrowdIn(int id) { return id == 2065 || id == 2180 || id == 2190 || id == 2200 || id == 12500; }

// Reads "0", "1", ... of the open section until one is negative.
std::vector<int> ReadIdList(TSettingsStorage& storage) {
    std::vector<int> ids;
    for (int n = 0;; ++n) {
        // The default −1 makes a missing key end the list, so numbering must run from 0 without
        // gaps.
        const std::int32_t id = storage.ReadInteger(std::to_string(n), INT32_MIN, -1, INT32_MAX);
        if (id < 0)
            break;
        ids.push_back(id);
    }
    return ids;
}

// Handles saving alone: CreateSoundManager loads the settings itself before registering this
// owner.
class TSoundSettingsOwner : public TSettingsSectionOwner {
public:
    void SaveSettings(TSettingsStorage& writer) override {
        if (SoundManager)
            SoundManager->Settings.SaveToIni(writer);
    }
};
TSoundSettingsOwner g_owner;

}  // namespace

const TSoundEventName* SoundEventNames() { return kEvents; }

int EventIdByName(std::string_view name) {
    int low = 0, high = kSoundEventCount - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        // The comparison is exact, so a name in another letter case is not found and gives −1.
        const int order = name.compare(kEvents[mid].name);
        if (order == 0)
            return kEvents[mid].id;
        if (order < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

// ---- Settings

void TSoundSettings::Load(TSettingsStorage& storage) {
    // The sections below thus open as "Sounds\General Settings" and so on. The prefix must be
    // popped before returning, or sections opened later on the same storage would land under
    // "Sounds\" too.
    storage.PushKeyPrefix("Sounds\\");
    storage.OpenSection("General Settings");
    SchemePath = DecodeStoredPath(storage.ReadWideString("SoundScheme", u""));
    storage.OpenSection("Disabled Events");
    DisabledEvents = ReadIdList(storage);
    storage.OpenSection("Overrides");
    Overrides.clear();
    const std::vector<int> ids = ReadIdList(storage);
    for (std::size_t n = 0; n < ids.size(); ++n) {
        // The "Wav" number is the position in the id list, not in Overrides. An entry with an
        // empty path is dropped without shifting the ones after it.
        std::u16string path = DecodeStoredPath(storage.ReadWideString("Wav" + std::to_string(n), u""));
        if (!path.empty())
            Overrides.emplace_back(std::move(path), ids[n]);
    }
    storage.PopKeyPrefix();
}

void TSoundSettings::SaveToIni(TSettingsStorage& writer) const {
    writer.PushKeyPrefix("Sounds\\");
    writer.OpenSection("General Settings");
    writer.WriteWideStringIfNonEmpty("SoundScheme", EncodeStoredPath(SchemePath));
    writer.OpenSection("Disabled Events");
    for (std::size_t n = 0; n < DisabledEvents.size(); ++n)
        writer.WriteInteger(std::to_string(n), DisabledEvents[n]);
    writer.OpenSection("Overrides");
    // Numbers the entries from 0 again, so gaps left by entries dropped on loading disappear and
    // ReadIdList can read the whole list.
    for (std::size_t n = 0; n < Overrides.size(); ++n) {
        writer.WriteInteger(std::to_string(n), Overrides[n].second);
        writer.WriteWideString("Wav" + std::to_string(n), EncodeStoredPath(Overrides[n].first));
    }
    writer.PopKeyPrefix();
}

bool TSoundSettings::IsDisabled(int id) const {
    return std::find(DisabledEvents.begin(), DisabledEvents.end(), id) != DisabledEvents.end();
}

// With duplicate ids the first entry wins. −1 means no override.
int TSoundSettings::OverrideIndex(int id) const {
    for (std::size_t i = 0; i < Overrides.size(); ++i)
        if (Overrides[i].second == id)
            return static_cast<int>(i);
    return -1;
}

// Related events share one override: a double click uses the click's, and ids 12000 to 12450 use
// that of 12000. TYPE_KEY_E (12104) therefore looks up 12000, while the warnings 12470 and 12500
// keep their own.
std::u16string TSoundSettings::OverrideFor(int id) const {
    if (id == 13100)
        id = 13000;
    else if (id >= 12000 && id <= 12450)
        id = 12000;
    const int index = OverrideIndex(id);
    return index < 0 ? std::u16string() : Overrides[static_cast<std::size_t>(index)].first;
}

// ---- The manager

TSoundManager::TSoundManager() = default;

// The order matters: streams go before the device they play on is released, and the scheme goes
// last because sounds from memory read its data.
TSoundManager::~TSoundManager() {
    Sounds.clear();  // each stream stops as it goes
    if (IDirectSound* device = SoundDevice()) {
        device->Release();
        SetSoundDevice(nullptr);
    }
    UnloadScheme();
}

// An override takes precedence over the scheme's sample. Once either source is found the search
// ends, so a sound that fails to start is not replaced by a beep.
void TSoundManager::PlayEvent(int id) {
    if (MuteCount != 0 || Settings.IsDisabled(id) || (g_soundManagerHooks.ShutDownSwitch && g_soundManagerHooks.ShutDownSwitch()))
        return;
    if (!SchemeLoaded)
        LoadScheme();
    const std::u16string path = Settings.OverrideFor(id);
    if (!path.empty()) {
        PlaySample(path, nullptr, id, 0);
        return;
    }
    const std::string* sample = nullptr;
    try {
        sample = Scheme ? Scheme->SampleFor(id) : nullptr;
    } catch (const std::exception&) {
        sample = nullptr;  // a damaged sound stays silent
    }
    if (sample) {
        PlaySample(u"", sample->data(), id, sample->size());
        return;
    }
    static constexpr UINT kBeeps[4] = {MB_ICONEXCLAMATION, MB_ICONHAND, MB_ICONASTERISK, MB_ICONQUESTION};
    // Without an override or a sample, ids 1000 to 1003 index the table directly: 1001 (ERRORMSG)
    // takes entry 1, MB_ICONHAND. Other events stay silent.
    if (id >= 1000 && id <= 1003)
        PlaySystemBeep(kBeeps[id - 1000]);
}

// May load the scheme and so show LoadScheme's question. Muting is not considered: the answer
// tells whether a sound is assigned, not whether it would be heard now.
bool TSoundManager::HasSound(int id) {
    if (!SchemeLoaded)
        LoadScheme();
    if (Settings.IsDisabled(id))
        return false;
    if (!Settings.OverrideFor(id).empty())
        return true;
    return Scheme && Scheme->HasSample(id);
}

// Tests 12000, the id under which OverrideFor groups the typing sounds.
bool TSoundManager::KeystrokeSoundsEnabled() const { return !Settings.IsDisabled(12000); }

void TSoundManager::UnloadScheme() {
    if (!SchemeLoaded && !Scheme)
        return;
    // Stops a sound the system function may still be playing asynchronously from the scheme's
    // memory, which is freed below.
    PlaySoundW(nullptr, nullptr, SND_SYNC);
    // Sounds from the scheme read its memory: they go with it.
    Sounds.erase(std::remove_if(Sounds.begin(), Sounds.end(),
                                [](const std::unique_ptr<TDXSound>& s) { return s->FromMemory; }),
                 Sounds.end());
    Scheme.reset();
    SchemeLoaded = false;
}

void TSoundManager::LoadScheme() {
    UnloadScheme();
    // While the question below is shown SchemeLoaded is still false, so an event sound would enter
    // LoadScheme again. The mute count makes PlayEvent return first, and the guard object lifts it
    // on every exit, exceptions included.
    Mute();
    struct Unmuter {
        TSoundManager* m;
        ~Unmuter() { m->Unmute(); }
    } unmute{this};
    Scheme = std::make_unique<TSoundScheme>(Settings.SchemePath);
    if (!Scheme->Valid()) {
        const int answer = ShowMessageBox(
            FormatWideText("File \"%s\" is corrupted, or is not a valid data plugin.\rDo you wish to retain this "
                           "data plugin and make another attempt later?",
                           Settings.SchemePath),
            0, 3);
        // Answer 7 forgets the file, also in the settings saved later. Any other answer keeps the
        // path, so the next load tries it again.
        if (answer == 7)
            Settings.SchemePath.clear();
        Scheme = std::make_unique<TSoundScheme>(u"");
    }
    // Set after a failed file too; otherwise each event would load again and repeat the question.
    SchemeLoaded = true;
}

int TSoundManager::PlayingCount() const {
    return static_cast<int>(std::count_if(Sounds.begin(), Sounds.end(), [](const std::unique_ptr<TDXSound>& s) {
        return s->Stream && s->Stream->Playing();
    }));
}

namespace {

// An image the system function may read: PlaySound takes its length from the RIFF header, so
// that length must lie inside the bytes given.
bool WholeRiffImage(const void* data, std::size_t size) {
    // Twelve bytes cover the "RIFF" tag, the length and the form type that open such an image.
    if (size < 12)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The length is little-endian and leaves out the first 8 bytes: a 1000-byte image declares
    // 992. Summing in 64 bits keeps the addition of 8 from wrapping for a huge declared length.
    const std::uint64_t declared = bytes[4] | std::uint64_t(bytes[5]) << 8 | std::uint64_t(bytes[6]) << 16 |
                                   std::uint64_t(bytes[7]) << 24;
    return std::memcmp(bytes, "RIFF", 4) == 0 && declared + 8 <= size;
}

}  // namespace

// `path` matters when `data` is null; otherwise `data` and `size` describe the image. True can
// also mean that a repeat was left out because the same event is still sounding.
bool TSoundManager::PlaySample(const std::u16string& path, const void* data, int id, std::size_t size) {
    if (!data && !FileExistsW(path))
        return false;
    bool result = false;
    if (PlayOnDevice(path, data, id, size, result))
        return result;
    return PlayBySystem(path, data, size);
}

// The streaming player; false when the system function has to play the sound instead.
bool TSoundManager::PlayOnDevice(const std::u16string& path, const void* data, int id, std::size_t size,
                                 bool& result) {
    // Synchronous playing is left to the system function, which returns when the sound has ended.
    if (!g_createDevice || !Asynchronous)
        return false;
    if (!SoundDevice()) {
        IDirectSound* device = nullptr;
        if (g_createDevice(nullptr, &device, nullptr) != DS_OK || !device) {
            // Remembers the failure, so later sounds go straight to the system function instead of
            // trying to create a device each time.
            g_createDevice = nullptr;
            RepeatGuardEvent = 0;
            return false;
        }
        SetSoundDevice(device);
    }
    int playing = 0;
    // Runs from the end so that erasing an entry does not shift those still to be visited.
    // Finished sounds are freed here, when the next one starts.
    for (std::size_t i = Sounds.size(); i-- > 0;) {
        TDXSound& sound = *Sounds[i];
        if (sound.Stream->Playing()) {
            // The guarded event is still sounding, so the new request is swallowed and reported as
            // played. The guard is used up and does not affect the next call.
            if (RepeatGuardEvent != 0 && sound.EventId == RepeatGuardEvent) {
                RepeatGuardEvent = 0;
                result = true;
                return true;
            }
            ++playing;
        } else {
            Sounds.erase(Sounds.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Six sounds are the limit for ordinary events. Returning true with a false result means the
    // request is settled, so the system function does not play it either.
    if (playing >= 6 && !MayCrowdIn(id)) {
        RepeatGuardEvent = 0;
        result = false;
        return true;
    }
    std::unique_ptr<TAudioStream> stream =
        data ? std::make_unique<TAudioStream>() : std::make_unique<TAudioFileStream>();
    if (data)
        stream->OpenMemory(data, size);
    else
        stream->OpenFile(path);
    auto sound = std::make_unique<TDXSound>(std::move(stream));
    sound->FromMemory = data != nullptr;
    // Without a buffer the device is given up for later sounds as well, and the system function
    // plays this one.
    if (!sound->Stream->HasBuffer()) {
        g_createDevice = nullptr;
        RepeatGuardEvent = 0;
        return false;
    }
    try {
        sound->Stream->Play();
    } catch (const std::exception&) {
    }
    sound->EventId = id;
    result = sound->Stream->Playing();
    // Kept even if it failed to start: `result` is then false, and a later call removes the entry
    // as not playing.
    Sounds.push_back(std::move(sound));
    RepeatGuardEvent = 0;
    return true;
}

bool TSoundManager::PlayBySystem(const std::u16string& path, const void* data, std::size_t size) {
    if (data && !WholeRiffImage(data, size))
        return false;
    // A null name stops the sound the system function is playing. With NoStop set that sound is
    // spared, and SND_NOSTOP below makes the new one give way if the player is busy.
    if (!NoStop)
        PlaySoundW(nullptr, nullptr, SND_SYNC);
    DWORD flags = SND_NODEFAULT;
    if (Asynchronous)
        flags |= SND_ASYNC;
    if (NoStop)
        flags |= SND_NOSTOP | SND_NOWAIT;
    flags |= data ? SND_MEMORY : SND_FILENAME;
    // With SND_MEMORY the name argument is the address of the image itself. An asynchronous sound
    // reads it after this call returns, so the memory must outlive it.
    const bool ok = PlaySoundW(data ? static_cast<const char16_t*>(data) : path.c_str(), nullptr, flags) != FALSE;
    // Cleared once a sound has started; a refused one leaves the protection in force.
    if (ok && NoStop)
        NoStop = false;
    RepeatGuardEvent = 0;
    return ok;
}

// ---- Program-wide entries

void PlayEventSound(int event) {
    if (!SoundManager)
        return;
    if (event == 2065) {
        // Guarded on each call, so an auto-save sound still playing on the device is not started a
        // second time.
        SoundManager->RepeatGuardEvent = event;
    } else if (event == 2300 || event == 2320 || event == 2340 || event == 12400) {
        // A held key fires delete, copy, paste or break repeatedly; from a repeat count of 2 on, a
        // sound still playing is not doubled. Without the hook no guard is set.
        if (g_soundManagerHooks.KeyRepeatCount && g_soundManagerHooks.KeyRepeatCount() >= 2)
            SoundManager->RepeatGuardEvent = event;
    }
    // NoStop is raised after this call because it concerns the next sound; set earlier, it would
    // make this one give way instead.
    SoundManager->PlayEvent(event);
    // The auto-save, PowerType and lock-key warnings are not cut off by the next sound.
    if (event == 2065 || event == 2190 || event == 12470)
        SoundManager->NoStop = true;
}

// Passing null sends the following sounds to the system function.
void SetDirectSoundCreate(DirectSoundCreateProc proc) { g_createDevice = proc; }
DirectSoundCreateProc GetDirectSoundCreate() { return g_createDevice; }
TSoundManagerHooks& SoundManagerHooks() { return g_soundManagerHooks; }
QUILLORA_SERVICE_PORT(SoundManagerHooks, g_soundManagerHooks.ShutDownSwitch && g_soundManagerHooks.KeyRepeatCount);

void CreateSoundManager() {
    if (SoundManager)
        return;
    SoundManager = new TSoundManager();
    TOptionsHolder& holder = GetOptionsHolder();
    // Loaded before registration, so the owner has the stored values to write when the holder
    // first saves. With dontLoadSettings the manager keeps its initial settings.
    if (!holder.Switches.dontLoadSettings)
        SoundManager->Settings.Load(holder.OpenStorage());
    holder.Register(SettingsSlot::Sounds, &g_owner);
}

void FreeSoundManager() {
    if (!SoundManager)
        return;
    // Makes the exit sound play to its end through the system function; an asynchronous one would
    // be cut off when the manager is deleted below.
    SoundManager->Asynchronous = false;
    PlayEventSound(220);
    SoundManager->Asynchronous = true;
    // Unregistered before the manager goes, so the holder no longer calls an owner that has
    // nothing to save.
    GetOptionsHolder().Unregister(SettingsSlot::Sounds);
    delete SoundManager;
    SoundManager = nullptr;
}
