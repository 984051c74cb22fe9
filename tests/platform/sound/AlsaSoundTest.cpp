// The ALSA path against ALSA's own "null" PCM, which needs no sound card. Real time: the waits
// poll with generous deadlines.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Sound.h"
#include "platform/sound/AlsaDevice.h"
#include "platform/testing/ScopedEnv.h"
#include "WaveImages.h"

using namespace sound_test;
using platform::SoundOutput;
using namespace std::chrono_literals;

namespace {

// The environment variable is a member, so it is set before SetUp runs and stays set until after
// TearDown.
class AlsaSoundTest : public testing::Test {
protected:
    void SetUp() override { platform::SetSoundOutput(SoundOutput::Alsa); }
    void TearDown() override {
        // Stops a sound that a test left playing, such as the 30 s one below, before the output is
        // switched back.
        PlaySoundW(nullptr, nullptr, 0);
        platform::SetSoundOutput(SoundOutput::Automatic);
    }

    testing_support::ScopedEnv pcm_{"QUILLORA_SOUND_DEVICE", "null"};
};

TEST_F(AlsaSoundTest, LoopingCursorAdvancesWrapsAndStopsAndTheThreadEndsOnRelease) {
    // Thread counts are compared with this starting value, so threads already running do not upset
    // the test.
    const std::size_t threadsBefore = platform::sound::AlsaThreadsRunning();
    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    WAVEFORMATEX format = Pcm(8000, 1, 8);
    DSBUFFERDESC desc = Describe(format, 800);  // 100 ms
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    EXPECT_EQ(platform::sound::AlsaThreadsRunning(), threadsBefore + 1);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    bool advanced = false, wrapped = false;
    DWORD last = PlayCursor(buffer);
    // Ends as soon as both events were seen, so the 10 s are used up only on failure. Since the
    // cursor only moves forward, a reading below the last one means it passed the end of the ring.
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !(advanced && wrapped) && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(2ms);
        DWORD now = PlayCursor(buffer);
        ASSERT_LT(now, 800u);
        advanced |= now > last;
        wrapped |= now < last;
        last = now;
    }
    EXPECT_TRUE(advanced);
    EXPECT_TRUE(wrapped);

    ASSERT_EQ(buffer->Stop(), DS_OK);
    DWORD stopped = PlayCursor(buffer);
    // Longer than the ring but no multiple of its 100 ms: a cursor still running would be about
    // 400 bytes further on, not back at the same place.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(PlayCursor(buffer), stopped);

    // Released while playing: the last Release stops it and ends its thread.
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The thread must be gone by the time Release returns, as the count is read straight after it.
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(platform::sound::AlsaThreadsRunning(), threadsBefore);
    device->Release();
}

TEST_F(AlsaSoundTest, PlaySoundPlaysOnItsOwnStream) {
    const std::size_t threadsBefore = platform::sound::AlsaThreadsRunning();
    const std::string shortSound = Wave(Pcm(22050, 2, 16), Samples(4 * 2205));  // 0.1 s
    EXPECT_TRUE(PlaySoundW(reinterpret_cast<const char16_t*>(shortSound.data()), nullptr, SND_MEMORY | SND_SYNC));
    EXPECT_EQ(platform::sound::AlsaThreadsRunning(), threadsBefore);  // ended with the sound

    const std::string longSound = Wave(Pcm(8000, 1, 8), Samples(8000 * 30));  // 30 s
    const auto* image = reinterpret_cast<const char16_t*>(longSound.data());
    ASSERT_TRUE(PlaySoundW(image, nullptr, SND_MEMORY | SND_ASYNC));
    EXPECT_FALSE(PlaySoundW(image, nullptr, SND_MEMORY | SND_ASYNC | SND_NOSTOP));
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    // Stopping also waits for the thread to end. With nothing playing any more, SND_NOSTOP no
    // longer refuses the next sound.
    EXPECT_EQ(platform::sound::AlsaThreadsRunning(), threadsBefore);
    EXPECT_TRUE(PlaySoundW(image, nullptr, SND_MEMORY | SND_ASYNC | SND_NOSTOP));
}

}  // namespace
