// Sound output through ALSA: one PCM and one streaming thread per buffer. The PCM is the one
// named by QUILLORA_SOUND_DEVICE, else "default"; ALSA's messages are kept quiet.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Sound.h"

namespace platform::sound {

class SoundBuffer;

// Whether the PCM can be opened for playback now.
bool AlsaDeviceAvailable();
// A buffer over `ring` streaming to its own PCM, with one reference. DSERR_NODRIVER when the
// PCM cannot be opened, DSERR_BADFORMAT when it refuses the format even through conversion.
HRESULT CreateAlsaBuffer(const WAVEFORMATEX& format, DWORD flags, std::vector<BYTE> ring, SoundBuffer** buffer);
// Streaming threads alive (tests check that the last Release ends them).
std::size_t AlsaThreadsRunning();

}  // namespace platform::sound
