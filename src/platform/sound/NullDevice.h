// The null device of the headless world: play cursors advance on the platform clock (the
// virtual clock in tests) by the format's byte rate, nothing is heard, and what would have been
// heard is kept for tests to read.
#pragma once

#include <vector>

#include "platform/Sound.h"

namespace platform::sound {

class SoundBuffer;

// One buffer created on the null device, or one sound given to PlaySoundW there.
struct NullPlayback {
    WAVEFORMATEX format;
    bool fromPlaySound = false;
    DWORD flags = 0;          // PlaySoundW's flags
    std::vector<BYTE> bytes;  // what the play cursor passed, or the sound; the first 1 MiB
};

// The playbacks since the last clear (at most the last 32), oldest first. Playing buffers are
// brought up to the clock first.
std::vector<NullPlayback> NullPlaybacks();
void ClearNullPlaybacks();

// A buffer over `ring` on the null device, with one reference.
SoundBuffer* CreateNullBuffer(const WAVEFORMATEX& format, DWORD flags, std::vector<BYTE> ring);
void RecordNullSound(const WAVEFORMATEX& format, const std::vector<BYTE>& samples, DWORD flags);

}  // namespace platform::sound
