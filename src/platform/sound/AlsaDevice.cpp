#include "platform/sound/AlsaDevice.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/sound/SoundBuffer.h"
#include "platform/sound/WaveFile.h"

namespace platform::sound {
namespace {

using Clock = std::chrono::steady_clock;

// Latency asked of the PCM; the sound server may round it.
constexpr unsigned kLatencyUs = 100'000;
// The longest a streaming thread waits for room before it looks at its buffer's state again.
constexpr int kWaitSliceMs = 100;

std::atomic<std::size_t> g_threads{0};

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

const char* PcmName() {
    const char* name = std::getenv("QUILLORA_SOUND_DEVICE");
    return name && *name ? name : "default";
}

snd_pcm_t* OpenPcm() {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsa); });
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, PcmName(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    return pcm;
}

ULONGLONG FramesIn(Clock::duration elapsed, DWORD rate) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    return ns <= 0 ? 0 : static_cast<ULONGLONG>(ns) * rate / 1'000'000'000;
}

// The streaming thread reads the ring ahead of the play cursor, a period at a time, and writes
// it to the PCM; the play cursor is the frames written minus the PCM's delay. Ring and cursors
// are shared under the buffer's lock; only the thread touches the PCM once it runs.
class AlsaSoundBuffer final : public SoundBuffer {
public:
    AlsaSoundBuffer(const WAVEFORMATEX& format, DWORD flags, std::vector<BYTE> ring, snd_pcm_t* pcm,
                    snd_pcm_uframes_t bufferFrames, snd_pcm_uframes_t periodFrames)
        : SoundBuffer(format, flags, std::move(ring)), pcm_(pcm), bufferFrames_(bufferFrames),
          periodFrames_(std::max<snd_pcm_uframes_t>(periodFrames, 1)) {}

    ~AlsaSoundBuffer() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
        snd_pcm_close(pcm_);
    }

    void Launch() {
        ++g_threads;
        try {
            thread_ = std::thread([this] {
                Run();
                --g_threads;
            });
        } catch (...) {
            --g_threads;
            throw;
        }
    }

private:
    ULONGLONG AdvanceLocked() override {
        ULONGLONG written = written_ / format_.nBlockAlign;
        ULONGLONG heard = written > delay_ ? written - delay_ : 0;
        // Between two measures the device goes on playing at its rate.
        heard = std::min(heard + FramesIn(Clock::now() - measured_, format_.nSamplesPerSec), written);
        played_ = std::max(played_, heard);
        return std::min(played_ * format_.nBlockAlign, RunLimitLocked());
    }

    ULONGLONG WrittenLocked() override { return written_; }

    void RunStartedLocked() override {
        written_ = 0;
        delay_ = 0;
        played_ = 0;
        measured_ = runStart_ = Clock::now();
    }

    // The next `chunk` bytes of the run: the ring's bytes, wrapping when looping, silence past the
    // end of a run that plays once.
    void FillLocked(std::vector<BYTE>& chunk) {
        std::size_t size = ring_.size();
        ULONGLONG limit = RunLimitLocked();
        std::size_t done = 0;
        while (done < chunk.size()) {
            ULONGLONG played = written_ + done;
            if (played >= limit) {
                std::fill(chunk.begin() + done, chunk.end(), SilenceOf(format_));
                return;
            }
            std::size_t at = (start_ + played) % size;
            std::size_t count = static_cast<std::size_t>(
                std::min<ULONGLONG>({chunk.size() - done, size - at, limit - played}));
            std::copy_n(ring_.begin() + at, count, chunk.begin() + done);
            done += count;
        }
    }

    // Writes the frames, waiting for room in slices; gives up when the run changes. A PCM that
    // fails for good is dropped, and from then on frames count as written at the clock's pace,
    // so a cursor keeps moving and nothing waiting on it hangs.
    ULONGLONG Write(const std::vector<BYTE>& chunk, ULONGLONG run) {
        ULONGLONG frames = chunk.size() / format_.nBlockAlign, done = 0;
        while (done < frames && !lost_) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_, chunk.data() + done * format_.nBlockAlign, frames - done);
            if (n >= 0) {
                done += static_cast<ULONGLONG>(n);
            } else if (n == -EAGAIN) {
                if (run_ != run || quit_)
                    return done;
                snd_pcm_wait(pcm_, kWaitSliceMs);
            } else if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) {
                lost_ = true;
            }
        }
        return lost_ ? frames : done;
    }

    void Run() {
        std::vector<BYTE> chunk(periodFrames_ * format_.nBlockAlign);
        std::unique_lock lock(mutex_);
        ULONGLONG run = 0;
        bool pending = false;  // the PCM holds frames of a run that has ended
        while (!quit_) {
            if (!playing_ || run_ != run) {
                if (pending) {
                    lock.unlock();
                    snd_pcm_drop(pcm_);
                    snd_pcm_prepare(pcm_);
                    lock.lock();
                    pending = false;
                    continue;
                }
                if (!playing_) {
                    changed_.wait(lock);
                    continue;
                }
                run = run_;
            }
            CatchUpLocked();
            if (!playing_)
                continue;
            // A PCM that never blocks (ALSA's "null", a lost device) is held to the clock, with
            // room for one PCM buffer and a second of drift of a real device's clock.
            ULONGLONG slack = lost_ ? periodFrames_ : bufferFrames_ + format_.nSamplesPerSec;
            ULONGLONG allowed = FramesIn(Clock::now() - runStart_, format_.nSamplesPerSec) + slack;
            ULONGLONG written = written_ / format_.nBlockAlign;
            if (written >= allowed) {
                auto wait = std::chrono::nanoseconds((written - allowed + 1) * 1'000'000'000 / format_.nSamplesPerSec);
                changed_.wait_for(lock, std::clamp<std::chrono::nanoseconds>(wait, std::chrono::milliseconds(1),
                                                                            std::chrono::milliseconds(kWaitSliceMs)));
                continue;
            }
            FillLocked(chunk);
            lock.unlock();
            ULONGLONG frames = Write(chunk, run);
            snd_pcm_sframes_t delay = 0;
            if (lost_ || snd_pcm_delay(pcm_, &delay) < 0)
                delay = 0;
            lock.lock();
            pending = true;
            if (run_ != run || !playing_)
                continue;
            written_ += frames * format_.nBlockAlign;
            ULONGLONG total = written_ / format_.nBlockAlign;
            delay_ = std::min<ULONGLONG>(static_cast<ULONGLONG>(std::max<snd_pcm_sframes_t>(delay, 0)), total);
            measured_ = Clock::now();
        }
    }

    snd_pcm_t* pcm_;  // owned
    const snd_pcm_uframes_t bufferFrames_;
    const snd_pcm_uframes_t periodFrames_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> lost_{false};  // touched by the thread only, read under the lock
    // The current run, under the lock: bytes handed to the PCM, its delay in frames at the last
    // measure, the frames heard so far (never going back), and when the run and the measure were.
    ULONGLONG written_ = 0;
    ULONGLONG delay_ = 0;
    ULONGLONG played_ = 0;
    Clock::time_point measured_;
    Clock::time_point runStart_;
};

}  // namespace

bool AlsaDeviceAvailable() {
    snd_pcm_t* pcm = OpenPcm();
    if (!pcm)
        return false;
    snd_pcm_close(pcm);
    return true;
}

HRESULT CreateAlsaBuffer(const WAVEFORMATEX& format, DWORD flags, std::vector<BYTE> ring, SoundBuffer** buffer) {
    *buffer = nullptr;
    snd_pcm_t* pcm = OpenPcm();
    if (!pcm)
        return DSERR_NODRIVER;
    snd_pcm_format_t sampleFormat = format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    snd_pcm_uframes_t bufferFrames = 0, periodFrames = 0;
    if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                           format.nSamplesPerSec, 1, kLatencyUs) < 0 ||
        snd_pcm_get_params(pcm, &bufferFrames, &periodFrames) < 0) {
        snd_pcm_close(pcm);
        return DSERR_BADFORMAT;
    }
    auto* alsa = new AlsaSoundBuffer(format, flags, std::move(ring), pcm, bufferFrames, periodFrames);
    try {
        alsa->Launch();
    } catch (const std::system_error&) {
        alsa->Release();
        return DSERR_OUTOFMEMORY;
    }
    *buffer = alsa;
    return DS_OK;
}

std::size_t AlsaThreadsRunning() {
    return g_threads.load();
}

}  // namespace platform::sound
