// Which device the sound calls use now, and buffer creation on it.
#pragma once

#include <vector>

#include "platform/Sound.h"

namespace platform::sound {

class SoundBuffer;

// Null or Alsa, never Automatic.
SoundOutput CurrentOutput();
// A buffer over `ring` on the device, with one reference; the format must be supported.
HRESULT CreateBuffer(SoundOutput output, const WAVEFORMATEX& format, DWORD flags, std::vector<BYTE> ring,
                     SoundBuffer** buffer);

}  // namespace platform::sound
