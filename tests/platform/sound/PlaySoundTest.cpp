#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Kernel.h"
#include "platform/Sound.h"
#include "platform/sound/NullDevice.h"
#include "platform/testing/Testing.h"
#include "WaveImages.h"

using namespace sound_test;
using platform::ScopedVirtualClock;
using platform::SoundOutput;
using platform::sound::NullPlaybacks;

namespace {

class PlaySoundTest : public testing::Test {
protected:
    void SetUp() override {
        platform::SetSoundOutput(SoundOutput::Null);
        PlaySoundW(nullptr, nullptr, 0);
        platform::sound::ClearNullPlaybacks();
    }
    void TearDown() override {
        PlaySoundW(nullptr, nullptr, 0);
        platform::SetSoundOutput(SoundOutput::Automatic);
    }

    // The image as a file of the temporary folder, by its UTF-16 name.
    std::u16string File(const std::string& image) {
        std::string path = folder_.Write("sound.wav", image);
        return std::u16string(path.begin(), path.end());
    }

    testing_support::TempFolder folder_;
};

// The image in a heap block of exactly its size, so reading past it is caught by the sanitizers.
BOOL PlayMemory(const std::string& image, DWORD flags) {
    std::vector<BYTE> block(image.begin(), image.end());
    return PlaySoundW(reinterpret_cast<const char16_t*>(block.data()), nullptr, flags | SND_MEMORY);
}

TEST_F(PlaySoundTest, DamagedImagesAreRefusedFromFileAndMemory) {
    const WAVEFORMATEX format = Pcm(8000, 1, 8);
    const std::string fmt = Chunk("fmt ", FmtBody(format));
    const std::string data = Text(Samples(100));
    struct Row {
        const char* name;
        std::string image;
    } rows[] = {
        {"not RIFF", "RIFX" + Riff(fmt + Chunk("data", data)).substr(4)},
        {"no WAVE", Riff(fmt + Chunk("data", data), "AVI ")},
        {"14-byte fmt", Riff(Chunk("fmt ", FmtBody(format).substr(0, 14)) + Chunk("data", data))},
        {"data size beyond the file", Riff(fmt + Chunk("data", data, 101))},
        {"zero-length data", Riff(fmt + Chunk("data", ""))},
        {"chunk size 0xFFFFFFFF", Riff(Chunk("LIST", "abcd", 0xFFFFFFFF) + fmt + Chunk("data", data))},
        {"fmt size beyond the file", Riff(Chunk("data", data) + Chunk("fmt ", FmtBody(format), 0xFFFFFFF0))},
        {"no fmt", Riff(Chunk("data", data))},
        {"no data", Riff(fmt)},
        {"24-bit samples", Riff(Chunk("fmt ", FmtBody(Pcm(8000, 1, 24))) + Chunk("data", data))},
        {"less than one block", Riff(Chunk("fmt ", FmtBody(Pcm(8000, 2, 16))) + Chunk("data", "abc"))},
        {"header only", "RIFF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::u16string path = File(row.image);
        EXPECT_FALSE(PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
        if (row.image.size() >= 8) {
            EXPECT_FALSE(PlayMemory(row.image, SND_ASYNC));
        }
    }
    EXPECT_TRUE(NullPlaybacks().empty());
}

TEST_F(PlaySoundTest, GoodImagesPlayOnceOnTheNullDevice) {
    const WAVEFORMATEX format = Pcm(11025, 2, 16);
    const std::vector<BYTE> samples = Samples(4 * 1000);
    const std::string fmt = Chunk("fmt ", FmtBody(format));
    const std::string data = Chunk("data", Text(samples));
    struct Row {
        const char* name;
        std::string image;
    } rows[] = {
        {"plain", Riff(fmt + data)},
        {"fmt after data", Riff(data + fmt)},
        {"LIST before data", Riff(fmt + Chunk("LIST", "INFOsome") + data)},
        {"odd chunk with its pad byte", Riff(fmt + Chunk("junk", "abc") + std::string(1, '\0') + data)},
        {"18-byte fmt", Riff(Chunk("fmt ", FmtBody(format) + std::string(2, '\0')) + data)},
        {"trailing partial block", Riff(fmt + Chunk("data", Text(samples) + "xy"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool fromFile : {true, false}) {
            platform::sound::ClearNullPlaybacks();
            std::u16string path = File(row.image);
            EXPECT_TRUE(fromFile ? PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_NODEFAULT)
                                 : PlayMemory(row.image, SND_NODEFAULT));
            auto played = NullPlaybacks();
            ASSERT_EQ(played.size(), 1u);
            EXPECT_TRUE(played[0].fromPlaySound);
            EXPECT_EQ(played[0].format.nSamplesPerSec, 11025u);
            EXPECT_EQ(played[0].format.nChannels, 2);
            EXPECT_EQ(played[0].bytes, samples);
        }
    }
}

TEST_F(PlaySoundTest, NoStopKeepsAPlayingSoundAndANullSoundStopsIt) {
    ScopedVirtualClock clock;
    const std::string second = Wave(Pcm(8000, 1, 8), Samples(8000));  // 1 s
    ASSERT_TRUE(PlayMemory(second, SND_ASYNC));
    clock.Advance(999);
    EXPECT_FALSE(PlayMemory(second, SND_ASYNC | SND_NOSTOP | SND_NOWAIT));
    clock.Advance(1);
    EXPECT_TRUE(PlayMemory(second, SND_ASYNC | SND_NOSTOP));  // the first has ended
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, SND_SYNC));
    EXPECT_TRUE(PlayMemory(second, SND_ASYNC | SND_NOSTOP));
    // Without SND_ASYNC the null device returns at once, the sound over.
    EXPECT_TRUE(PlayMemory(second, SND_SYNC));
    EXPECT_TRUE(PlayMemory(second, SND_SYNC | SND_NOSTOP));
    EXPECT_EQ(NullPlaybacks().size(), 5u);
}

TEST_F(PlaySoundTest, OnlyFilesAndMemoryImagesAreSounds) {
    const std::string image = Wave(Pcm(8000, 1, 8), Samples(80));
    std::u16string path = File(image);
    EXPECT_FALSE(PlaySoundW(path.c_str(), nullptr, SND_ASYNC));  // an alias: none exist
    EXPECT_FALSE(PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_MEMORY));
    EXPECT_FALSE(PlaySoundW(path.c_str(), nullptr, SND_FILENAME | 0x0008));  // looping
    std::u16string missing = path + u".missing";
    EXPECT_FALSE(PlaySoundW(missing.c_str(), nullptr, SND_FILENAME));
    std::string folder = folder_.Path().string();
    EXPECT_FALSE(PlaySoundW(std::u16string(folder.begin(), folder.end()).c_str(), nullptr, SND_FILENAME));
    EXPECT_TRUE(NullPlaybacks().empty());
}

}  // namespace
