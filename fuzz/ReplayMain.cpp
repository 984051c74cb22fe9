// A stand-in for libFuzzer's driver where the tree is built with GCC: runs the target over every
// file given (or every file in a folder given), then over bounded random mutations of each
// (bytes changed, cut short, spliced), with a fixed seed so that a failure repeats.
//   fuzz_Png [-runs=N] [-seconds=S] FILE_OR_FOLDER...
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string Mutate(const std::string& input, std::mt19937& random) {
    std::string out = input;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits && !out.empty(); ++i) {
        const std::size_t at = random() % out.size();
        switch (random() % 5) {
        case 0:
            out[at] = static_cast<char>(random());
            break;
        case 1:
            out[at] = static_cast<char>(out[at] ^ (1 << (random() % 8)));
            break;
        case 2:
            out.resize(at);
            break;
        case 3:
            out.insert(at, std::string(1 + random() % 16, static_cast<char>(random())));
            break;
        default:
            out[at] = static_cast<char>(random() % 2 ? 0xFF : 0x00);
            break;
        }
    }
    return out;
}

void Run(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 200;
    double seconds = 0;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0)
            runs = std::atol(argv[i] + 6);
        else if (std::strncmp(argv[i], "-seconds=", 9) == 0)
            seconds = std::atof(argv[i] + 9);
        else if (std::filesystem::is_directory(argv[i]))
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                inputs.push_back(entry.path());
        else
            inputs.emplace_back(argv[i]);
    }
    const auto start = std::chrono::steady_clock::now();
    std::mt19937 random(12345);
    long executed = 0;
    for (const auto& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Run(bytes);
        ++executed;
        for (long r = 0; r < runs; ++r, ++executed) {
            Run(Mutate(bytes, random));
            if (seconds > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
                break;
        }
    }
    std::printf("%ld inputs ran without a fault\n", executed);
    return 0;
}
