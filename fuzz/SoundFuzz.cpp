// Reads arbitrary bytes as the program's sound files. First byte even: a RIFF WAVE image, walked
// by both readers the program has (the system player's and the streaming player's). Odd: a
// sound-scheme file, whose every sound is inflated and walked the same way. A refused file is
// fine; a crash, a hang or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "framework/Streams.h"
#include "framework/Utf8.h"
#include "platform/sound/WaveFile.h"
#include "shell/sound/SoundPlayer.h"
#include "shell/sound/SoundSchemes.h"

namespace {

// The player lays its wave stream over memory it only reads, as this does.
class ReadOnlyMemory : public TCustomMemoryStream {
public:
    int Write(const void*, int) override { return 0; }
};

void ReadWave(const std::uint8_t* data, std::size_t size) {
    (void)platform::sound::ParseWave(data, size);
    ReadOnlyMemory memory;
    memory.SetPointer(const_cast<std::uint8_t*>(data), static_cast<int>(size));
    TWaveStream wave(&memory);
    try {
        wave.ReadHeader();
        (void)wave.Format();
        std::vector<std::uint8_t> buffer(4096);
        while (wave.Read(buffer.data(), static_cast<int>(buffer.size())) > 0) {
        }
    } catch (const std::exception&) {
        // Too short for a RIFF header, as the player sees it.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 22))
        return 0;
    if ((data[0] & 1) == 0) {
        ReadWave(data + 1, size - 1);
        return 0;
    }
    const std::string path = (FuzzScratchFolder() / "scheme.qsn").string();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);
    TSoundScheme scheme(Utf8ToWide(path));
    if (!scheme.Valid())
        return 0;
    std::vector<int> events;
    for (const auto& sample : scheme.Samples())
        events.push_back(sample->EventId);
    for (int id : events) {
        try {
            if (const std::string* wave = scheme.SampleFor(id))
                ReadWave(reinterpret_cast<const std::uint8_t*>(wave->data()), wave->size());
        } catch (const std::exception&) {
            // A damaged sound raises its message, which the program shows.
        }
    }
    return 0;
}
