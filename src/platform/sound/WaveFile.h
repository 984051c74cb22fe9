// RIFF WAVE images read for PlaySoundW, and the PCM formats the sound devices take.
// Images come from outside (user files, scheme data), so every chunk is bounds-checked.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/Sound.h"

namespace platform::sound {

// The most sample data one sound may carry, and the most a whole image may be.
inline constexpr std::size_t kMaxWaveData = std::size_t{64} << 20;
inline constexpr std::size_t kMaxWaveImage = kMaxWaveData + (std::size_t{1} << 20);

// PCM with 8 or 16 bits, 1 or 2 channels and 8000-192000 samples a second, whose block
// alignment and byte rate agree with those.
bool SupportedFormat(const WAVEFORMATEX& format);
// A caller's format block as a PCM format (cbSize 0). Only the first 16 bytes are read for a
// PCM tag, since a "fmt " chunk of 16 bytes has no cbSize; other tags are refused anyway.
WAVEFORMATEX PcmFormatFrom(const WAVEFORMATEX* block);
// The byte value of silence: 128 for 8-bit samples, else 0.
inline BYTE SilenceOf(const WAVEFORMATEX& format) { return format.wBitsPerSample == 8 ? 128 : 0; }

struct Wave {
    WAVEFORMATEX format;
    std::vector<BYTE> samples;  // whole blocks only
};

// Walks the chunks of `size` bytes of image until both "fmt " and "data" are found. Nothing
// for: no "RIFF"/"WAVE" header, a chunk running past the end, "fmt " under 16 bytes or with an
// unsupported format, "data" empty or above kMaxWaveData, either chunk missing.
std::optional<Wave> ParseWave(const BYTE* image, std::size_t size);
// The image of a file, or in memory, its length taken from its RIFF header (the only length
// PlaySoundW is given).
std::optional<Wave> ReadWaveFile(const char16_t* path);
std::optional<Wave> ReadWaveMemory(const void* image);

}  // namespace platform::sound
