// The secondary buffer both devices share: the ring, its lock, and the cursor arithmetic of
// play runs. A device supplies how far a run has played (and, for ALSA, how far it has been
// handed to the PCM).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/Sound.h"

namespace platform::sound {

class SoundBuffer : public IDirectSoundBuffer {
public:
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCaps(DSBCAPS* caps) override;
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD allocated, DWORD* written) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT Stop() override;

    const WAVEFORMATEX& Format() const { return format_; }
    bool Playing();
    // Returns once the buffer has stopped, by itself or through Stop on another thread.
    void WaitUntilStopped();

protected:
    SoundBuffer(const WAVEFORMATEX& format, DWORD flags, std::vector<BYTE> ring);
    ~SoundBuffer() override = default;

    // Bytes the current run has played; a device caps them at RunLimitLocked(). The null device
    // records the bytes passed since the last call here.
    virtual ULONGLONG AdvanceLocked() = 0;
    // Bytes of the run handed to the device so far; the null device hands nothing ahead.
    virtual ULONGLONG WrittenLocked() { return AdvanceLocked(); }
    // A run begins: Play of a stopped buffer, or a new position while playing.
    virtual void RunStartedLocked() = 0;

    // How many bytes a run may play: unbounded when looping, else up to the ring's end.
    ULONGLONG RunLimitLocked() const;
    // A run that has played out stops (the cursor goes back to 0) and wakes the waiters.
    void CatchUpLocked();
    // Ring offset `played` bytes into the current run.
    DWORD OffsetLocked(ULONGLONG played) const;

    std::mutex mutex_;
    std::condition_variable changed_;  // playing_ or run_ changed, or the buffer is going
    const WAVEFORMATEX format_;
    const DWORD flags_;
    std::vector<BYTE> ring_;
    DWORD start_ = 0;  // ring offset where the current run began; the cursor while stopped
    bool playing_ = false;
    bool looping_ = false;
    std::atomic<ULONGLONG> run_{0};  // written under mutex_; a device thread may peek at it

private:
    void StartRunLocked(DWORD position);
    void EndRunLocked(DWORD position);

    std::atomic<ULONG> refs_{1};
    bool locked_ = false;
    std::vector<BYTE> staging_;  // the open lock's copy of the ring
    DWORD lockOffset_ = 0;
    DWORD lockBytes1_ = 0;
    DWORD lockBytes2_ = 0;
};

}  // namespace platform::sound
