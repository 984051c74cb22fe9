/*
 * Keeps playback as a series of runs: a run begins at ring offset start_, progress is counted in
 * bytes from there, and a modulo folds it back into the ring. The position, play and stop calls
 * take mutex_, let CatchUpLocked end a run that has played out, and only then act on playing_. The
 * device reports progress through AdvanceLocked and resets its counters in RunStartedLocked, while
 * run_ lets a device thread notice that its run is over. Lock and Unlock work on a copy of the
 * ring's bytes, written back under the same mutex.
 */
#include "platform/sound/SoundBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace platform::sound {

SoundBuffer::SoundBuffer(const WAVEFORMATEX& format, DWORD flags, std::vector<BYTE> ring)
    : format_(format), flags_(flags), ring_(std::move(ring)) {}

ULONG SoundBuffer::AddRef() {
    return ++refs_;
}

ULONG SoundBuffer::Release() {
    // The decremented value is kept, since reading refs_ again could see another thread's change
    // or a deleted object.
    ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT SoundBuffer::GetCaps(DSBCAPS* caps) {
    if (!caps || caps->dwSize != sizeof(DSBCAPS))
        return DSERR_INVALIDPARAM;
    caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = static_cast<DWORD>(ring_.size());
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT SoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD allocated, DWORD* written) {
    constexpr DWORD kSize = sizeof(WAVEFORMATEX);
    if (!format) {
        if (!written)
            return DSERR_INVALIDPARAM;
        *written = kSize;
        return DS_OK;
    }
    if (allocated < 16)
        return DSERR_INVALIDPARAM;
    // A caller with room for 16 bytes gets the PCM fields without cbSize; a larger size is cut to
    // the structure's.
    DWORD copied = std::min(allocated, kSize);
    std::memcpy(static_cast<void*>(format), &format_, copied);
    if (written)
        *written = copied;
    return DS_OK;
}

ULONGLONG SoundBuffer::RunLimitLocked() const {
    // A run from offset 400 of a 1000-byte ring that plays once may play 600 bytes.
    return looping_ ? std::numeric_limits<ULONGLONG>::max() : ring_.size() - start_;
}

DWORD SoundBuffer::OffsetLocked(ULONGLONG played) const {
    return static_cast<DWORD>((start_ + played) % ring_.size());
}

void SoundBuffer::StartRunLocked(DWORD position) {
    start_ = position;
    playing_ = true;
    // Tells a device thread that the chunk it holds belongs to an earlier run. Callers set
    // looping_ beforehand, because the run's limit depends on it.
    ++run_;
    RunStartedLocked();
    changed_.notify_all();
}

void SoundBuffer::EndRunLocked(DWORD position) {
    start_ = position;
    playing_ = false;
    ++run_;
    changed_.notify_all();
}

void SoundBuffer::CatchUpLocked() {
    // Looping runs have no end to reach. Without this call a finished run would still look as if
    // it were playing, since nothing else ends it.
    if (playing_ && !looping_ && AdvanceLocked() >= RunLimitLocked())
        EndRunLocked(0);
}

HRESULT SoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    std::lock_guard lock(mutex_);
    CatchUpLocked();
    DWORD playAt = start_, writeAt = start_;
    if (playing_) {
        playAt = OffsetLocked(AdvanceLocked());
        // The cap matters for ALSA, which counts the silence written past the end of a run that
        // plays once. At the limit the offset wraps to 0.
        writeAt = OffsetLocked(std::min(WrittenLocked(), RunLimitLocked()));
    }
    if (play)
        *play = playAt;
    if (write)
        *write = writeAt;
    return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD position) {
    if (position >= ring_.size())
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(mutex_);
    CatchUpLocked();
    if (playing_)
        StartRunLocked(position);
    else
        start_ = position;
    return DS_OK;
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2,
                          DWORD* bytes2, DWORD flags) {
    if (!region1 || !bytes1 || flags != 0 || offset >= ring_.size() || bytes == 0 || bytes > ring_.size())
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(mutex_);
    if (locked_)
        return DSERR_INVALIDCALL;
    // Locking 300 bytes at offset 900 of a 1000-byte ring gives 100 bytes, then 200 from the
    // ring's start. A caller that passes no second region gets just the first 100.
    DWORD first = std::min<DWORD>(bytes, static_cast<DWORD>(ring_.size()) - offset);
    DWORD second = region2 && bytes2 ? bytes - first : 0;
    // The caller writes into this copy while the device goes on reading the ring, so changes are
    // heard only after Unlock. The pointers hold until the next successful Lock.
    staging_.assign(ring_.begin() + offset, ring_.begin() + offset + first);
    staging_.insert(staging_.end(), ring_.begin(), ring_.begin() + second);
    locked_ = true;
    lockOffset_ = offset;
    lockBytes1_ = first;
    lockBytes2_ = second;
    *region1 = staging_.data();
    *bytes1 = first;
    if (region2)
        *region2 = second ? staging_.data() + first : nullptr;
    if (bytes2)
        *bytes2 = second;
    return DS_OK;
}

HRESULT SoundBuffer::Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) {
    std::lock_guard lock(mutex_);
    if (!locked_)
        return DSERR_INVALIDCALL;
    // A refused Unlock leaves the lock open, so it can be tried again with the right regions.
    if (region1 != staging_.data() || bytes1 > lockBytes1_ || bytes2 > lockBytes2_ ||
        (bytes2 && region2 != staging_.data() + lockBytes1_))
        return DSERR_INVALIDPARAM;
    // Only as many bytes as the caller reports go back; the rest of the locked range keeps its old
    // content.
    std::copy_n(staging_.begin(), bytes1, ring_.begin() + lockOffset_);
    std::copy_n(staging_.begin() + lockBytes1_, bytes2, ring_.begin());
    locked_ = false;
    return DS_OK;
}

HRESULT SoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    if (reserved || priority || (flags & ~DSBPLAY_LOOPING))
        return DSERR_INVALIDPARAM;
    bool loop = flags & DSBPLAY_LOOPING;
    std::lock_guard lock(mutex_);
    CatchUpLocked();
    if (!playing_) {
        looping_ = loop;
        StartRunLocked(start_);
    } else if (loop != looping_) {
        // Switching between looping and once goes on from the current position.
        DWORD position = OffsetLocked(AdvanceLocked());
        // Changed only after the position is taken, as AdvanceLocked caps progress by the old
        // mode's limit.
        looping_ = loop;
        StartRunLocked(position);
    }
    return DS_OK;
}

HRESULT SoundBuffer::Stop() {
    std::lock_guard lock(mutex_);
    CatchUpLocked();
    if (playing_)
        EndRunLocked(OffsetLocked(AdvanceLocked()));
    return DS_OK;
}

bool SoundBuffer::Playing() {
    std::lock_guard lock(mutex_);
    CatchUpLocked();
    return playing_;
}

void SoundBuffer::WaitUntilStopped() {
    std::unique_lock lock(mutex_);
    for (;;) {
        CatchUpLocked();
        if (!playing_)
            return;
        // Wakes at least every 20 ms or so because the null device has no thread to signal the
        // end; the CatchUpLocked above finds it. A looping buffer returns only after a Stop or a
        // switch to playing once.
        changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

}  // namespace platform::sound
