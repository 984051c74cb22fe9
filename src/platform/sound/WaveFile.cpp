/*
 * Turns a RIFF/WAVE image, from a file or from memory, into a PCM format and its samples, or
 * nullopt when a check fails. Both readers settle how many bytes there are and pass them to
 * ParseWave, which walks the chunks until it has a format and data. SupportedFormat guards the
 * arithmetic elsewhere: code that divides by nBlockAlign or nAvgBytesPerSec relies on its having
 * passed.
 */
#include "platform/sound/WaveFile.h"

#include <algorithm>
#include <cstring>

#include "platform/Files.h"
#include "platform/Kernel.h"

namespace platform::sound {
namespace {

DWORD ReadLe32(const BYTE* p) {
    // Each byte is widened before the shift, as a high byte shifted by 24 could overflow an int.
    // Bytes 24 08 00 00 (hex) give 0x824, or 2084.
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

bool IsId(const BYTE* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

}  // namespace

bool SupportedFormat(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.nChannels < 1 || format.nChannels > 2)
        return false;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
        return false;
    if (format.nSamplesPerSec < 8000 || format.nSamplesPerSec > 192000)
        return false;
    // 16-bit stereo gives 2 * 16 / 8 = 4 bytes a frame, so 44100 Hz must state 176400 bytes a
    // second.
    DWORD block = format.nChannels * format.wBitsPerSample / 8u;
    return format.nBlockAlign == block && format.nAvgBytesPerSec == format.nSamplesPerSec * block;
}

WAVEFORMATEX PcmFormatFrom(const WAVEFORMATEX* block) {
    WAVEFORMATEX format;
    // A PCM "fmt " chunk may end after these 16 bytes, so no more are read. Copying bytewise also
    // lets `block` be unaligned.
    std::memcpy(static_cast<void*>(&format), block, 16);
    format.cbSize = 0;
    return format;
}

std::optional<Wave> ParseWave(const BYTE* image, std::size_t size) {
    if (!image || size < 12 || !IsId(image, "RIFF") || !IsId(image + 8, "WAVE"))
        return std::nullopt;
    std::optional<WAVEFORMATEX> format;
    const BYTE* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t pos = 12;
    // `pos` never passes `size`, so the subtraction cannot wrap. The two chunks may come in either
    // order, and the first of each kind counts.
    while ((!format || !data) && size - pos >= 8) {
        const BYTE* header = image + pos;
        std::size_t chunkSize = ReadLe32(header + 4);
        std::size_t body = pos + 8;
        if (chunkSize > size - body)
            return std::nullopt;
        if (IsId(header, "fmt ") && !format) {
            if (chunkSize < 16)
                return std::nullopt;
            format = PcmFormatFrom(reinterpret_cast<const WAVEFORMATEX*>(image + body));
            if (!SupportedFormat(*format))
                return std::nullopt;
        } else if (IsId(header, "data") && !data) {
            if (chunkSize == 0 || chunkSize > kMaxWaveData)
                return std::nullopt;
            // Points into the caller's image; the samples are copied only at the end.
            data = image + body;
            dataSize = chunkSize;
        }
        // Chunks of odd size are followed by a pad byte, which a last chunk may lack.
        pos = body + std::min(chunkSize + (chunkSize & 1), size - body);
    }
    if (!format || !data)
        return std::nullopt;
    // Drops an incomplete last frame: 1003 bytes at 4 a frame become 1000. It waits until after
    // the loop because the format may follow the data.
    dataSize -= dataSize % format->nBlockAlign;
    if (dataSize == 0)
        return std::nullopt;
    return Wave{*format, std::vector<BYTE>(data, data + dataSize)};
}

std::optional<Wave> ReadWaveFile(const char16_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<Wave> wave;
    LARGE_INTEGER size{};
    // The size is checked before it decides the allocation. Parsing then uses the count actually
    // read, so a short read cannot expose unread bytes as samples.
    if (GetFileSizeEx(file, &size) && size.QuadPart >= 12 &&
        static_cast<ULONGLONG>(size.QuadPart) <= kMaxWaveImage) {
        std::vector<BYTE> image(static_cast<std::size_t>(size.QuadPart));
        DWORD read = 0;
        if (ReadFile(file, image.data(), static_cast<DWORD>(image.size()), &read, nullptr))
            wave = ParseWave(image.data(), read);
    }
    CloseHandle(file);
    return wave;
}

std::optional<Wave> ReadWaveMemory(const void* image) {
    if (!image)
        return std::nullopt;
    const auto* bytes = static_cast<const BYTE*>(image);
    if (!IsId(bytes, "RIFF"))
        return std::nullopt;
    // The RIFF size leaves out the 8 bytes of id and size before it. The caller gives no length,
    // so the memory must really hold as many bytes as this header states.
    std::size_t size = std::size_t{ReadLe32(bytes + 4)} + 8;
    if (size > kMaxWaveImage)
        return std::nullopt;
    return ParseWave(bytes, size);
}

}  // namespace platform::sound
