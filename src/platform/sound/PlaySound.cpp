// PlaySoundW: one sound at a time, on a stream of its own.
#include <mutex>
#include <new>
#include <optional>

#include "platform/Kernel.h"
#include "platform/sound/NullDevice.h"
#include "platform/sound/SoundBuffer.h"
#include "platform/sound/SoundOutput.h"
#include "platform/sound/WaveFile.h"

namespace platform::sound {
namespace {

constexpr DWORD kKnownFlags = SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_NOSTOP | SND_NOWAIT | SND_FILENAME;

// The sound PlaySoundW plays: a buffer on ALSA (one reference, ours), or on the null device the
// tick at which it would have ended.
struct Current {
    SoundBuffer* buffer = nullptr;
    ULONGLONG nullEnd = 0;
};

std::mutex& CurrentMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

Current& TheCurrent() {
    static auto* current = new Current;  // never destroyed: its stream may outlive static destructors
    return *current;
}

bool PlayingLocked(Current& current) {
    if (current.buffer)
        return current.buffer->Playing();
    return GetTickCount64() < current.nullEnd;
}

void StopLocked(Current& current) {
    if (current.buffer) {
        current.buffer->Release();  // the last reference: stops it and ends its stream
        current.buffer = nullptr;
    }
    current.nullEnd = 0;
}

}  // namespace
}  // namespace platform::sound

using namespace platform::sound;

BOOL PlaySoundW(const char16_t* sound, HMODULE, DWORD flags) {
    Current& current = TheCurrent();
    if (!sound) {
        std::lock_guard lock(CurrentMutex());
        StopLocked(current);
        return TRUE;
    }
    bool file = flags & SND_FILENAME, memory = flags & SND_MEMORY;
    if ((flags & ~kKnownFlags) || file == memory)
        return FALSE;
    std::optional<Wave> wave;
    try {
        wave = file ? ReadWaveFile(sound) : ReadWaveMemory(sound);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    if (!wave)
        return FALSE;

    std::unique_lock lock(CurrentMutex());
    if ((flags & SND_NOSTOP) && PlayingLocked(current))
        return FALSE;
    StopLocked(current);
    platform::SoundOutput output = CurrentOutput();
    if (output == platform::SoundOutput::Null) {
        RecordNullSound(wave->format, wave->samples, flags);
        if (flags & SND_ASYNC)
            current.nullEnd = GetTickCount64() + wave->samples.size() * 1000ull / wave->format.nAvgBytesPerSec;
        return TRUE;
    }
    SoundBuffer* buffer = nullptr;
    if (FAILED(CreateBuffer(output, wave->format, 0, std::move(wave->samples), &buffer)))
        return FALSE;
    buffer->Play(0, 0, 0);
    current.buffer = buffer;
    if (flags & SND_ASYNC)
        return TRUE;
    // Waits outside the lock, so another thread's PlaySoundW can stop the sound.
    buffer->AddRef();
    lock.unlock();
    buffer->WaitUntilStopped();
    lock.lock();
    if (current.buffer == buffer)
        StopLocked(current);
    lock.unlock();
    buffer->Release();
    return TRUE;
}
