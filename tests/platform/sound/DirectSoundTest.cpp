/*
 * Exercises the DirectSound-style device and its ring buffers on an output that records the bytes
 * played. The fixture selects that output, drops old recordings and creates a device; tests then
 * make buffers from it, write through Lock and Unlock, and look at the play cursor or the
 * recording. Timed tests hold a virtual clock and advance it by hand, which lets cursor positions
 * be compared exactly. The last test stays outside the fixture because it needs device creation to
 * fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/Kernel.h"
#include "platform/Sound.h"
#include "platform/sound/NullDevice.h"
#include "platform/testing/ScopedEnv.h"
#include "WaveImages.h"

using namespace sound_test;
using platform::ScopedVirtualClock;
using platform::SoundOutput;
using platform::sound::NullPlaybacks;

namespace {

class DirectSoundTest : public testing::Test {
protected:
    // The output has to be chosen before the device is created. Recordings live outside the
    // fixture, so they are cleared here to keep one test's sound out of the next.
    void SetUp() override {
        platform::SetSoundOutput(SoundOutput::Null);
        platform::sound::ClearNullPlaybacks();
        ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
        ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, and the device may then still be
        // null.
        if (device_)
            device_->Release();
        platform::SetSoundOutput(SoundOutput::Automatic);
    }

    // Returns null when creation is refused; otherwise the caller owns the buffer and must release
    // it before the device goes. It uses EXPECT because ASSERT cannot return from a function with
    // a result.
    IDirectSoundBuffer* Create(const WAVEFORMATEX& format, DWORD bytes, HRESULT expected = DS_OK) {
        DSBUFFERDESC desc = Describe(format, bytes);
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), expected);
        return buffer;
    }

    IDirectSound* device_ = nullptr;
};

// Keeps a looping ring ahead of the play cursor the way the streaming player does: a whole ring
// at the start, then every wake exactly what was played since the last one, data first and
// silence after it.
struct Refiller {
    IDirectSoundBuffer* buffer;
    // Held by reference, so the samples must outlive the refiller.
    const std::vector<BYTE>& data;
    DWORD size;
    DWORD writeCursor = 0;
    // Counts every byte written, silence included, so it runs on past the end of the data and from
    // there on selects 128, the zero level of unsigned 8-bit sound.
    std::size_t read = 0;

    // Writes the next count bytes at the write cursor. A range crossing the end of the ring
    // arrives as two regions, and read carries on from the first into the second; without a
    // crossing the second is null with length 0 and its loop does nothing.
    void Fill(DWORD count) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(buffer->Lock(writeCursor, count, &p1, &n1, &p2, &n2, 0), DS_OK);
        ASSERT_EQ(n1 + n2, count);
        for (auto [p, n] : {std::pair{static_cast<BYTE*>(p1), n1}, std::pair{static_cast<BYTE*>(p2), n2}})
            for (DWORD i = 0; i < n; ++i, ++read)
                p[i] = read < data.size() ? data[read] : 128;
        ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
        writeCursor = (writeCursor + count) % size;
    }

    void Update() {
        DWORD play = PlayCursor(buffer);
        // The distance from the write cursor forward to the play cursor is what has been played.
        // With a ring of 65536, a write cursor of 65200 and a play cursor of 64, it is 64 + 65536
        // - 65200 = 400. Equal cursors count as nothing played, so updates must come more often
        // than once per trip round the ring.
        DWORD free = play >= writeCursor ? play - writeCursor : play + size - writeCursor;
        if (free > 0)
            Fill(free);
    }
};

TEST_F(DirectSoundTest, RefilledLoopRecordsTheSoundThenSilenceOnTheVirtualClock) {
    // At 8000 bytes per second, 1000 ms leave the cursor at 8000, while 10500 ms play 84000 bytes,
    // one full ring and 18464 more.
    struct Row {
        const char* name;
        std::size_t samples;
        ULONGLONG runMs;
        DWORD cursor;  // where the play cursor stands afterwards
    } rows[] = {
        {"0.3 s, shorter than the ring", 2400, 1000, 8000},
        {"10 s, wrapping the ring", 80000, 10500, 84000 % 65536},
    };
    const WAVEFORMATEX format = Pcm(8000, 1, 8);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedVirtualClock clock;
        platform::sound::ClearNullPlaybacks();
        // 8000 * 8192 / 1000 is 65536 bytes, a little over 8 s of sound.
        const DWORD size = format.nAvgBytesPerSec * 8192 / 1000;
        IDirectSoundBuffer* buffer = Create(format, size);
        ASSERT_TRUE(buffer);
        std::vector<BYTE> data = Samples(row.samples);
        Refiller refiller{buffer, data, size};
        // Filling the whole ring brings the write cursor back to 0, level with the play cursor, so
        // the first update sees only what was played since.
        refiller.Fill(size);
        ASSERT_EQ(buffer->SetCurrentPosition(0), DS_OK);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        for (ULONGLONG ms = 0; ms < row.runMs; ms += 50) {
            clock.Advance(50);
            refiller.Update();
        }
        EXPECT_EQ(PlayCursor(buffer), row.cursor);

        auto playbacks = NullPlaybacks();
        ASSERT_EQ(playbacks.size(), 1u);
        const std::vector<BYTE>& heard = playbacks[0].bytes;
        // The short row records 8000 bytes, 2400 of sound and 5600 of silence; the long one 80000
        // and 4000. If a refill came late, stale ring contents would be heard and one of the
        // comparisons below would fail.
        ASSERT_EQ(heard.size(), format.nAvgBytesPerSec * row.runMs / 1000);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), heard.begin()));
        EXPECT_TRUE(std::all_of(heard.begin() + data.size(), heard.end(), [](BYTE b) { return b == 128; }));

        // Stopped, the cursor stays put and nothing more is heard.
        ASSERT_EQ(buffer->Stop(), DS_OK);
        clock.Advance(500);
        EXPECT_EQ(PlayCursor(buffer), row.cursor);
        EXPECT_EQ(NullPlaybacks()[0].bytes.size(), heard.size());
        buffer->Release();
    }
}

TEST_F(DirectSoundTest, LockGivesTwoRegionsAcrossTheEndAndOnlyOneLockAtATime) {
    IDirectSoundBuffer* buffer = Create(Pcm(8000, 1, 8), 4000);
    ASSERT_TRUE(buffer);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The range ends 500 bytes past the end of the 4000-byte ring, so it is split into the last
    // 500 bytes and the first 500.
    ASSERT_EQ(buffer->Lock(3500, 1000, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 500u);
    EXPECT_EQ(n2, 500u);
    ASSERT_TRUE(p1 && p2);
    void* q1 = nullptr;
    DWORD m1 = 0;
    EXPECT_EQ(buffer->Lock(0, 10, &q1, &m1, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    std::fill_n(static_cast<BYTE*>(p1), 500, 1);
    std::fill_n(static_cast<BYTE*>(p2), 500, 2);
    // One byte more than was locked is refused, and the lock stays in force, so the correct Unlock
    // that follows still succeeds.
    EXPECT_EQ(buffer->Unlock(p1, 501, p2, 500), DSERR_INVALIDPARAM);
    // Only the bytes the caller says it wrote go back into the ring.
    ASSERT_EQ(buffer->Unlock(p1, 500, p2, 400), DS_OK);
    EXPECT_EQ(buffer->Unlock(p1, 500, p2, 400), DSERR_INVALIDCALL);

    ASSERT_EQ(buffer->Lock(0, 4000, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 4000u);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(p2, nullptr);
    // All 500 bytes of the second region were set to 2, but Unlock named only 400 of them, so
    // offsets 400 to 499 keep their silence.
    const BYTE* ring = static_cast<const BYTE*>(p1);
    EXPECT_EQ(ring[0], 2);
    EXPECT_EQ(ring[399], 2);
    EXPECT_EQ(ring[400], 128);  // never written: the silence the buffer starts with
    EXPECT_EQ(ring[3499], 128);
    EXPECT_EQ(ring[3500], 1);
    EXPECT_EQ(ring[3999], 1);
    // Zero lengths end the lock without writing anything back.
    ASSERT_EQ(buffer->Unlock(p1, 0, nullptr, 0), DS_OK);

    // Ranges outside the ring.
    EXPECT_EQ(buffer->Lock(4000, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 4001, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    buffer->Release();
}

TEST_F(DirectSoundTest, CapsAndFormatDescribeTheBuffer) {
    WAVEFORMATEX format = Pcm(44100, 2, 16);
    IDirectSoundBuffer* buffer = Create(format, 44100 * 4);
    ASSERT_TRUE(buffer);
    DSBCAPS caps;
    EXPECT_EQ(buffer->GetCaps(&caps), DSERR_INVALIDPARAM);  // size field not set
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(buffer->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwBufferBytes, 44100u * 4);
    EXPECT_EQ(caps.dwFlags & 0x180E0, 0x180E0u);

    DWORD size = 0;
    // Without a destination the call only reports the bytes needed, which the second call then
    // passes in.
    ASSERT_EQ(buffer->GetFormat(nullptr, 0, &size), DS_OK);
    EXPECT_EQ(size, sizeof(WAVEFORMATEX));
    WAVEFORMATEX copy;
    DWORD written = 0;
    ASSERT_EQ(buffer->GetFormat(&copy, size, &written), DS_OK);
    EXPECT_EQ(written, size);
    EXPECT_EQ(copy.nSamplesPerSec, 44100u);
    EXPECT_EQ(copy.nChannels, 2);
    EXPECT_EQ(copy.wBitsPerSample, 16);
    EXPECT_EQ(copy.nBlockAlign, 4);
    EXPECT_EQ(copy.cbSize, 0);
    buffer->Release();
}

TEST_F(DirectSoundTest, FormatsOutsidePcm8And16AreRefused) {
    // Takes the format by value and returns the changed copy, so a row can start from a valid
    // format and spoil a single field.
    auto with = [](WAVEFORMATEX f, auto change) {
        change(f);
        return f;
    };
    // The rates 7999 and 192001 sit one step outside the accepted 8000 and 192000, pinning both
    // ends of the range.
    struct Row {
        const char* name;
        WAVEFORMATEX format;
        HRESULT expected;
    } rows[] = {
        {"8-bit mono 8000", Pcm(8000, 1, 8), DS_OK},
        {"16-bit stereo 192000", Pcm(192000, 2, 16), DS_OK},
        {"24-bit", Pcm(44100, 2, 24), DSERR_BADFORMAT},
        {"six channels", Pcm(48000, 6, 16), DSERR_BADFORMAT},
        {"7999 Hz", Pcm(7999, 1, 8), DSERR_BADFORMAT},
        {"192001 Hz", Pcm(192001, 1, 8), DSERR_BADFORMAT},
        {"float", with(Pcm(44100, 2, 16), [](WAVEFORMATEX& f) { f.wFormatTag = 3; }), DSERR_BADFORMAT},
        {"block align off", with(Pcm(44100, 2, 16), [](WAVEFORMATEX& f) { f.nBlockAlign = 2; }), DSERR_BADFORMAT},
        {"byte rate off", with(Pcm(44100, 2, 16), [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 1; }), DSERR_BADFORMAT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IDirectSoundBuffer* buffer = Create(row.format, 4096, row.expected);
        EXPECT_EQ(buffer != nullptr, row.expected == DS_OK);
        if (buffer)
            buffer->Release();
    }

    // Malformed descriptions.
    WAVEFORMATEX format = Pcm(8000, 1, 8);
    DSBUFFERDESC desc = Describe(format, 100);
    desc.dwSize = 36;  // the caller's 32-bit figure is taken
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    buffer->Release();
    // The plus sign turns each lambda into a plain function pointer, giving the list the single
    // element type it needs.
    for (auto change : {+[](DSBUFFERDESC& d) { d.dwSize = 0; }, +[](DSBUFFERDESC& d) { d.dwBufferBytes = 3; },
                        +[](DSBUFFERDESC& d) { d.dwFlags = DSBCAPS_PRIMARYBUFFER; },
                        +[](DSBUFFERDESC& d) { d.lpwfxFormat = nullptr; }}) {
        // Every variant starts from the description just accepted, so only the changed field can
        // be the reason for the refusal.
        DSBUFFERDESC bad = desc;
        change(bad);
        // Starts as a non-null dummy to show that a failed call sets the pointer to null.
        buffer = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(device_->CreateSoundBuffer(&bad, &buffer, nullptr), DSERR_INVALIDPARAM);
        EXPECT_EQ(buffer, nullptr);
    }
}

TEST_F(DirectSoundTest, PlayOnceStopsAtTheEndAndPositionsHold) {
    ScopedVirtualClock clock;
    IDirectSoundBuffer* buffer = Create(Pcm(8000, 1, 16), 1600);  // 100 ms
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->SetCurrentPosition(800), DS_OK);
    // The position must lie inside the buffer, so its size is already too far. The refused call
    // leaves the cursor at 800.
    EXPECT_EQ(buffer->SetCurrentPosition(1600), DSERR_INVALIDPARAM);
    clock.Advance(1000);
    EXPECT_EQ(PlayCursor(buffer), 800u);  // not playing: the cursor waits
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    clock.Advance(25);
    // 16-bit mono at 8000 Hz plays 16 bytes per ms: 25 ms move the cursor 400 bytes, from 800 to
    // 1200, and the next 25 ms reach the end at 1600.
    EXPECT_EQ(PlayCursor(buffer), 1200u);
    clock.Advance(25);
    EXPECT_EQ(PlayCursor(buffer), 0u);  // played to the end: stopped at the start
    clock.Advance(25);
    EXPECT_EQ(PlayCursor(buffer), 0u);
    // Only the stretch from 800 to 1600 was played; neither the waiting before Play nor the time
    // after the end adds to the recording.
    EXPECT_EQ(NullPlaybacks().back().bytes.size(), 800u);
    buffer->Release();
}

TEST(DirectSoundDeviceTest, NoDeviceGivesNoDriverAndPlaySoundFails) {
    // The device name must be in place before creation, which is where the missing PCM is
    // reported.
    testing_support::ScopedEnv pcm("QUILLORA_SOUND_DEVICE", "quillora_no_such_pcm");
    platform::SetSoundOutput(SoundOutput::Alsa);
    IDirectSound* device = reinterpret_cast<IDirectSound*>(1);
    EXPECT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(device, nullptr);
    std::string wave = Wave(Pcm(8000, 1, 8), Samples(800));
    EXPECT_FALSE(PlaySoundW(reinterpret_cast<const char16_t*>(wave.data()), nullptr, SND_MEMORY | SND_SYNC));
    // There is no TearDown here, so the output is put back by hand for the tests that follow.
    platform::SetSoundOutput(SoundOutput::Automatic);
}

}  // namespace
