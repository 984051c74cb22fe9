// RIFF WAVE images built byte by byte, and small helpers of the sound tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Sound.h"

namespace sound_test {

inline void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.wBitsPerSample = bits;
    return format;
}

// The 16 bytes of a "fmt " chunk body.
inline std::string FmtBody(const WAVEFORMATEX& f) {
    std::string body;
    PutLe(body, f.wFormatTag, 2);
    PutLe(body, f.nChannels, 2);
    PutLe(body, f.nSamplesPerSec, 4);
    PutLe(body, f.nAvgBytesPerSec, 4);
    PutLe(body, f.nBlockAlign, 2);
    PutLe(body, f.wBitsPerSample, 2);
    return body;
}

// A chunk whose size field is `declared` (the body's length unless given).
inline std::string Chunk(const char* id, const std::string& body, std::int64_t declared = -1) {
    std::string out(id, 4);
    PutLe(out, declared < 0 ? static_cast<std::uint32_t>(body.size()) : static_cast<std::uint32_t>(declared), 4);
    return out + body;
}

inline std::string Riff(const std::string& chunks, const char* form = "WAVE") {
    std::string out = "RIFF";
    PutLe(out, static_cast<std::uint32_t>(chunks.size() + 4), 4);
    return out + form + chunks;
}

inline std::vector<BYTE> Samples(std::size_t count) {
    std::vector<BYTE> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<BYTE>(i * 7 % 251);
    return samples;
}

inline std::string Text(const std::vector<BYTE>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::string Wave(const WAVEFORMATEX& format, const std::vector<BYTE>& samples) {
    return Riff(Chunk("fmt ", FmtBody(format)) + Chunk("data", Text(samples)));
}

// The description the streaming player gives for a looping buffer of `bytes`.
inline DSBUFFERDESC Describe(const WAVEFORMATEX& format, DWORD bytes) {
    DSBUFFERDESC desc;
    desc.dwSize = sizeof(desc);
    desc.dwFlags = 0x180E0;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    return desc;
}

inline DWORD PlayCursor(IDirectSoundBuffer* buffer) {
    DWORD play = 0xFFFFFFFF;
    EXPECT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    return play;
}

}  // namespace sound_test
