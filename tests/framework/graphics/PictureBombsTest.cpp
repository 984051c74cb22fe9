// Small files that ask for huge pictures: each is refused with a message or loads within a
// bound of time and memory. Each load runs in a child process, so that its peak memory is its
// own and a failure cannot take the other cases with it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "framework/Exceptions.h"
#include "framework/graphics/Gif.h"
#include "framework/graphics/Png.h"

namespace {

void Put16(std::string& out, int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

std::string BigEndian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
            static_cast<char>(v & 0xFF)};
}

std::string GifHeader(int width, int height) {
    std::string gif = "GIF89a";
    Put16(gif, width);
    Put16(gif, height);
    gif += std::string("\x00\x00\x00", 3);  // no global colour table
    return gif;
}

// One frame of the given size with a 256-entry local table and a few hundred bytes of codes.
std::string GifHugeFrame(int side) {
    std::string gif = GifHeader(side, side);
    gif += ',';
    Put16(gif, 0), Put16(gif, 0), Put16(gif, side), Put16(gif, side);
    gif += static_cast<char>(0x87);
    gif += std::string(256 * 3, '\x40');
    gif += static_cast<char>(8);
    for (int block = 0; block < 3; ++block) {
        gif += static_cast<char>(200);
        gif += std::string(200, '\x01');
    }
    gif += '\0';
    gif += ';';
    return gif;
}

std::string GifManyFrames(int count) {
    std::string gif = GifHeader(1, 1);
    for (int i = 0; i < count; ++i) {
        gif += ',';
        Put16(gif, 0), Put16(gif, 0), Put16(gif, 1), Put16(gif, 1);
        gif += static_cast<char>(0x80);  // a two-entry local table
        gif += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
        gif += std::string("\x02\x02\x44\x01\x00", 5);
    }
    gif += ';';
    return gif;
}

std::string PngChunk(const char* type, const std::string& data) {
    std::string chunk = BigEndian(static_cast<std::uint32_t>(data.size())) + type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(chunk.size() - 4));
    return chunk + BigEndian(static_cast<std::uint32_t>(crc));
}

// An 8-bit grey PNG of that size holding that many rows of zeros, deflated as they are made.
std::string PngGrey(std::uint32_t width, std::uint32_t height, std::uint32_t rows) {
    std::string header = BigEndian(width) + BigEndian(height) + std::string("\x08\x00\x00\x00\x00", 5);
    std::string idat;
    z_stream z{};
    deflateInit(&z, 9);
    const std::string row(width + 1, '\0');
    unsigned char out[65536];
    for (std::uint32_t y = 0; y <= rows; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = y < rows ? static_cast<uInt>(row.size()) : 0;
        const int flush = y < rows ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            deflate(&z, flush);
            idat.append(reinterpret_cast<char*>(out), sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", idat) + PngChunk("IEND", "");
}

std::string LittleEndian(std::uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
            static_cast<char>(v >> 24)};
}

// A 24-bit BMP header of that size with a few bytes of pixels.
std::string BmpOfSize(std::uint32_t width, std::uint32_t height) {
    const std::string info = LittleEndian(40) + LittleEndian(width) + LittleEndian(height) +
                             std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0');
    return "BM" + LittleEndian(54 + 16) + LittleEndian(0) + LittleEndian(54) + info + std::string(16, '\0');
}

template <typename T>
void LoadAll(const std::string& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    stream.MoveTo(0);
    T picture;
    picture.LoadFromStream(stream);
    if constexpr (std::is_same_v<T, TGIFImage>)
        for (int i = 0; i < picture.Count(); ++i)
            picture.Frame(i)->GetBitmap();
}

struct Outcome {
    int status = -1;     // 0 loaded, 1 refused with a message, 2 refused without, 3 other
    long peakMb = 0;     // the child's peak resident memory
    double seconds = 0;  // the child's processor time, which other busy tests barely change
};

Outcome InChild(const std::function<void()>& load) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 0;
        try {
            load();
        } catch (const Exception& e) {
            code = e.Message.empty() ? 2 : 1;
        } catch (...) {
            code = 3;
        }
        _exit(code);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    outcome.peakMb = usage.ru_maxrss / 1024;
    outcome.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return outcome;
}

long OwnPeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

TEST(PictureBombs, SmallFilesStayWithinTimeAndMemory) {
    const struct {
        const char* name;
        std::string bytes;
        std::function<void(const std::string&)> load;
        bool mayLoad;
    } cases[] = {
        {"GIF, one 16384 x 16384 frame", GifHugeFrame(16384), LoadAll<TGIFImage>, true},
        {"GIF, 65536 frames of one pixel", GifManyFrames(65536), LoadAll<TGIFImage>, true},
        {"PNG, 16384 x 16384 grey", PngGrey(16384, 16384, 16384), LoadAll<TPNGImage>, true},
        {"PNG, 30000 x 30000 grey", PngGrey(30000, 30000, 1), LoadAll<TPNGImage>, false},
        {"BMP, 40000 x 40000", BmpOfSize(40000, 40000), LoadAll<TBitmap>, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long base = OwnPeakMb();
        const Outcome outcome = InChild([&] { c.load(c.bytes); });
        EXPECT_TRUE(outcome.status == 1 || (c.mayLoad && outcome.status == 0)) << "status " << outcome.status;
        EXPECT_LT(outcome.peakMb - base, 300) << c.bytes.size() << " bytes";
        // Only a runaway fails here: a decoder that spins on a bad stream never ends, and a canvas
        // per frame takes minutes. The largest picture that may load takes 6 s of processor time
        // on a slow CI machine; decoding speed is the picture benchmark's concern.
        EXPECT_LT(outcome.seconds, 60.0);
    }
}

}  // namespace
