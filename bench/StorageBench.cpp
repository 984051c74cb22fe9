// Compound files of about 20 MB, as a large Word document makes them: writing one (streams
// gathered, then Commit) and reading every stream of it back. bytes_per_second counts the
// streams' bytes over wall-clock time, since writing waits for the disk.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/Storage.h"

namespace {

// Both benchmarks work from one table of stream names and sizes. One times creating the compound
// file, filling its streams and committing it; the other writes the file once, untimed, then times
// opening it and draining each stream. They use the same fixed path in the temporary folder, so
// neither can overlap another run of this program, and each deletes the file after its loop.
struct Part {
    const char16_t* name;
    std::size_t size;
};

// The octal escape ends after three digits, so these names start with character 5; a hexadecimal
// escape would also swallow the D of the second one.
const Part kParts[] = {
    {u"WordDocument", 11u << 20}, {u"1Table", 300u << 10}, {u"Data", 8u << 20},
    {u"\005SummaryInformation", 400}, {u"\005DocumentSummaryInformation", 300}, {u"CompObj", 110},
};

// The table adds up to 20,230,954 bytes: 11 MiB, 8 MiB, 300 KiB and 810 bytes of small streams.
std::size_t TotalBytes() {
    std::size_t total = 0;
    for (const Part& part : kParts)
        total += part.size;
    return total;
}

std::u16string BenchFile() {
    char folder[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    // The name is appended without a separator because GetTempPath ends its result with one.
    std::string path = std::string(folder, length) + "storage-bench.doc";
    return std::u16string(path.begin(), path.end());
}

// Writes the file in 64 KiB pieces, as a writer filling its streams does.
bool WriteFileOnce(const std::u16string& path) {
    constexpr DWORD kChunk = 64u << 10;
    // Built on the first call and kept, so later writes don't pay for it. The shifted term changes
    // the pattern every 512 bytes: byte 0 is 0, byte 512 is 1.
    static const std::vector<char> chunk = [] {
        std::vector<char> bytes(kChunk);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 31 + (i >> 9));
        return bytes;
    }();
    IStorage* storage = nullptr;
    if (StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &storage) != S_OK)
        return false;
    bool ok = true;
    for (const Part& part : kParts) {
        IStream* stream = nullptr;
        // After a first failure ok stays false, so no further stream is created and the null
        // pointer skips the Release below.
        ok = ok && storage->CreateStream(part.name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0,
                                         &stream) == S_OK;
        for (std::size_t at = 0; ok && at < part.size; at += kChunk) {
            // The last piece is cut to what remains: 300 KiB goes out as four full chunks and one
            // of 45,056 bytes.
            ULONG count = static_cast<ULONG>(std::min<std::size_t>(kChunk, part.size - at));
            ok = stream->Write(chunk.data(), count, nullptr) == S_OK;
        }
        if (stream)
            stream->Release();
    }
    ok = ok && storage->Commit(STGC_DEFAULT) == S_OK;
    storage->Release();
    return ok;
}

void BM_WriteCompoundFile20MB(benchmark::State& state) {
    const std::u16string path = BenchFile();
    for (auto _ : state)
        if (!WriteFileOnce(path))
            state.SkipWithError("writing failed");
    DeleteFileW(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_WriteCompoundFile20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadCompoundFile20MB(benchmark::State& state) {
    const std::u16string path = BenchFile();
    if (!WriteFileOnce(path)) {
        state.SkipWithError("writing failed");
        return;
    }
    std::vector<char> buffer(1u << 20);
    for (auto _ : state) {
        IStorage* storage = nullptr;
        if (StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage) != S_OK) {
            state.SkipWithError("opening failed");
            break;
        }
        for (const Part& part : kParts) {
            IStream* stream = nullptr;
            if (storage->OpenStream(part.name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) != S_OK)
                continue;
            ULONG read = 0;
            // The end of a stream shows as a read of zero bytes, so the 11 MiB stream takes eleven
            // full reads and one empty one.
            do {
                stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read);
                benchmark::DoNotOptimize(buffer.data());
            } while (read > 0);
            stream->Release();
        }
        storage->Release();
    }
    DeleteFileW(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_ReadCompoundFile20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
