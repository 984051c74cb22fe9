/*
 * Plays nothing, and instead works out from GetTickCount64 how far a sound would have got, keeping
 * the passed bytes in a bounded log. There is no thread: a buffer moves on when a call reaches
 * AdvanceLocked, which turns elapsed time into bytes and hands them to Record. A buffer and the
 * log share a LogEntry through shared_ptr, so either may let go of it first. NullPlaybacks takes
 * the log's lock and then a live buffer's, and other code must not nest them the other way round.
 */
#include "platform/sound/NullDevice.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/Kernel.h"
#include "platform/sound/SoundBuffer.h"
#include "platform/sound/WaveFile.h"

namespace platform::sound {
namespace {

// The log is bounded, since a headless process may play sounds for as long as it runs.
constexpr std::size_t kMaxEntries = 32;
constexpr std::size_t kMaxRecorded = std::size_t{1} << 20;

class NullSoundBuffer;

struct LogEntry {
    NullPlayback playback;
    NullSoundBuffer* live = nullptr;  // the buffer still writing into `playback`, not owned
};

// Allocated and never freed, so a buffer released during static destruction still finds its mutex.
std::mutex& LogMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::deque<std::shared_ptr<LogEntry>>& Log() {
    static auto* log = new std::deque<std::shared_ptr<LogEntry>>;
    return *log;
}

// The caller holds LogMutex(). The 33rd entry pushes out the oldest; a buffer whose entry is
// dropped goes on recording into it unseen.
void AddEntryLocked(std::shared_ptr<LogEntry> entry) {
    auto& log = Log();
    log.push_back(std::move(entry));
    if (log.size() > kMaxEntries)
        log.pop_front();
}

// Lock order: the log, then a buffer.
class NullSoundBuffer final : public SoundBuffer {
public:
    NullSoundBuffer(const WAVEFORMATEX& format, DWORD flags, std::vector<BYTE> ring)
        : SoundBuffer(format, flags, std::move(ring)), entry_(std::make_shared<LogEntry>()) {
        entry_->playback.format = format;
        entry_->live = this;
        std::lock_guard lock(LogMutex());
        AddEntryLocked(entry_);
    }

    ~NullSoundBuffer() override {
        {
            // Records what was played up to now, as no later call can. The buffer's lock is let go
            // before the log's is taken, which keeps the lock order. Until `live` is cleared,
            // NullPlaybacks may still call into this object, and the log's lock makes it finish
            // first.
            std::lock_guard lock(mutex_);
            CatchUpLocked();
            if (playing_)
                AdvanceLocked();
        }
        std::lock_guard lock(LogMutex());
        entry_->live = nullptr;
    }

    // The log's copy of what was played, brought up to the clock.
    std::vector<BYTE> PlayedSoFar() {
        std::lock_guard lock(mutex_);
        // CatchUpLocked measures only runs that play once, so a looping run needs the
        // AdvanceLocked below to be recorded.
        CatchUpLocked();
        if (playing_)
            AdvanceLocked();
        return entry_->playback.bytes;
    }

private:
    ULONGLONG AdvanceLocked() override {
        ULONGLONG now = GetTickCount64();
        ULONGLONG elapsed = now > startTick_ ? now - startTick_ : 0;  // a test may set the tick back
        // Rounds down to whole frames: 15 ms at 22050 Hz is 330 frames, which at 4 bytes a frame
        // is 1320 bytes.
        ULONGLONG frames = elapsed * format_.nSamplesPerSec / 1000;
        ULONGLONG played = std::min(frames * format_.nBlockAlign, RunLimitLocked());
        Record(played);
        return played;
    }

    void RunStartedLocked() override {
        startTick_ = GetTickCount64();
        recorded_ = 0;
    }

    // Appends the ring's bytes from the last recorded point of the run up to `played`.
    void Record(ULONGLONG played) {
        auto& bytes = entry_->playback.bytes;
        std::size_t size = ring_.size();
        while (recorded_ < played && bytes.size() < kMaxRecorded) {
            // Each pass stops at the ring's end. With a ring of 1000 bytes and a run from 900, the
            // first 250 bytes are copied as 100 from offset 900, then 150 from offset 0.
            std::size_t at = (start_ + recorded_) % size;
            std::size_t count = static_cast<std::size_t>(
                std::min<ULONGLONG>({played - recorded_, size - at, kMaxRecorded - bytes.size()}));
            bytes.insert(bytes.end(), ring_.begin() + at, ring_.begin() + at + count);
            recorded_ += count;
        }
        // Moves on even when the entry is full, so the bytes left out count as passed.
        recorded_ = played;
    }

    std::shared_ptr<LogEntry> entry_;
    ULONGLONG startTick_ = 0;
    ULONGLONG recorded_ = 0;  // bytes of the current run already recorded
};

}  // namespace

std::vector<NullPlayback> NullPlaybacks() {
    std::lock_guard lock(LogMutex());
    std::vector<NullPlayback> playbacks;
    for (const auto& entry : Log()) {
        if (entry->live) {
            NullPlayback copy{entry->playback.format, false, 0, entry->live->PlayedSoFar()};
            playbacks.push_back(std::move(copy));
        } else
            playbacks.push_back(entry->playback);
    }
    return playbacks;
}

void ClearNullPlaybacks() {
    // Buffers still alive keep their own entries but no longer show up in NullPlaybacks().
    std::lock_guard lock(LogMutex());
    Log().clear();
}

SoundBuffer* CreateNullBuffer(const WAVEFORMATEX& format, DWORD flags, std::vector<BYTE> ring) {
    return new NullSoundBuffer(format, flags, std::move(ring));
}

void RecordNullSound(const WAVEFORMATEX& format, const std::vector<BYTE>& samples, DWORD flags) {
    auto entry = std::make_shared<LogEntry>();
    entry->playback = NullPlayback{format, true, flags,
                                   {samples.begin(), samples.begin() + std::min(samples.size(), kMaxRecorded)}};
    std::lock_guard lock(LogMutex());
    AddEntryLocked(std::move(entry));
}

}  // namespace platform::sound
