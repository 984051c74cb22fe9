// The DirectSound-shaped device and the choice between the null device and ALSA.
#include <atomic>
#include <new>
#include <string_view>

#include "platform/backend/Backend.h"
#include "platform/sound/AlsaDevice.h"
#include "platform/sound/NullDevice.h"
#include "platform/sound/SoundBuffer.h"
#include "platform/sound/SoundOutput.h"
#include "platform/sound/WaveFile.h"
#include "platform/ServicePorts.h"

namespace platform::sound {
namespace {

// Read anew by each CurrentOutput() call, so a change reaches later DirectSoundCreate and
// PlaySoundW calls; a Device handed out earlier keeps the output it was built with.
std::atomic<SoundOutput> g_output{SoundOutput::Automatic};

class Device final : public IDirectSound {
public:
    explicit Device(SoundOutput output) : output_(output) {}

    ULONG AddRef() override { return ++refs_; }

    ULONG Release() override {
        // The exchange loop keeps a surplus Release at 0, where a plain decrement would wrap to
        // the largest ULONG. A failed exchange reloads `refs`, so the test against 0 is made on
        // the fresh count. Reaching 0 deletes nothing.
        ULONG refs = refs_.load();
        while (refs > 0 && !refs_.compare_exchange_weak(refs, refs - 1)) {
        }
        return refs > 0 ? refs - 1 : 0;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD level) override {
        return level >= DSSCL_NORMAL && level <= DSSCL_WRITEPRIMARY ? DS_OK : DSERR_INVALIDPARAM;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) override {
        if (!buffer)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (outer || !desc || (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != kDsBufferDesc32Size))
            return DSERR_INVALIDPARAM;
        // The null test on lpwfxFormat has to come before the format tag is read below.
        if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) || !desc->lpwfxFormat || desc->dwBufferBytes < DSBSIZE_MIN ||
            desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        if (desc->lpwfxFormat->wFormatTag != WAVE_FORMAT_PCM)
            return DSERR_BADFORMAT;
        // Copies just the PCM part of the caller's block, so the block need not be a whole
        // WAVEFORMATEX.
        WAVEFORMATEX format = PcmFormatFrom(desc->lpwfxFormat);
        if (!SupportedFormat(format))
            return DSERR_BADFORMAT;
        SoundBuffer* created = nullptr;
        HRESULT hr;
        try {
            // The ring starts out as silence, so playing it before anything is written is
            // inaudible. On failure `created` stays null, and the caller gets null with the error.
            hr = CreateBuffer(output_, format, desc->dwFlags,
                              std::vector<BYTE>(desc->dwBufferBytes, SilenceOf(format)), &created);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        *buffer = created;
        return hr;
    }

private:
    const SoundOutput output_;
    std::atomic<ULONG> refs_{0};
};

// The devices hold nothing of their own and live as long as the process.
Device& DeviceFor(SoundOutput output) {
    // Function statics are built once even when threads race to get here.
    static auto* null = new Device(SoundOutput::Null);
    static auto* alsa = new Device(SoundOutput::Alsa);
    return output == SoundOutput::Null ? *null : *alsa;
}

}  // namespace

SoundOutput CurrentOutput() {
    SoundOutput output = g_output.load();
    if (output != SoundOutput::Automatic)
        return output;
    // Automatic is settled at the time of the call from the backend's name, so callers get a
    // concrete device.
    return std::string_view(backend::Current().Name()) == "headless" ? SoundOutput::Null : SoundOutput::Alsa;
}

HRESULT CreateBuffer(SoundOutput output, const WAVEFORMATEX& format, DWORD flags, std::vector<BYTE> ring,
                     SoundBuffer** buffer) {
    if (output == SoundOutput::Null) {
        *buffer = CreateNullBuffer(format, flags, std::move(ring));
        return DS_OK;
    }
    return CreateAlsaBuffer(format, flags, std::move(ring), buffer);
}

}  // namespace platform::sound

using namespace platform::sound;
using platform::SoundOutput;

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** sound, void* outer) {
    if (!sound)
        return DSERR_INVALIDPARAM;
    *sound = nullptr;
    if (device || outer)
        return DSERR_INVALIDPARAM;
    SoundOutput output = CurrentOutput();
    // The probe opens the PCM and closes it again. It reserves nothing, so CreateSoundBuffer can
    // still return DSERR_NODRIVER later.
    if (output == SoundOutput::Alsa && !AlsaDeviceAvailable())
        return DSERR_NODRIVER;
    Device& created = DeviceFor(output);
    // The count starts at 0, so this is the caller's reference. Callers with the same output share
    // one object.
    created.AddRef();
    *sound = &created;
    return DS_OK;
}

void platform::SetSoundOutput(SoundOutput output) {
    g_output = output;
}
QUILLORA_SERVICE_PORT(SetSoundOutput, g_output != SoundOutput::Automatic);
