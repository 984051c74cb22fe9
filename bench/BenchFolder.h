// The private folder of the temporary folder that the benchmarks write their files into, one a
// process, made on first use and removed with all it holds at exit; and the corpus folder the
// benchmarks read documents from.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline const std::filesystem::path& BenchFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = std::filesystem::temp_directory_path() / ("quillora-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    // Registered once the path exists, so that it runs before the path is destroyed.
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

// The corpus folder: QUILLORA_CORPUS_DIR at run time when set (a build moved to another machine,
// or another copy of the corpus), else the folder beside the source tree the build was made from.
inline std::filesystem::path CorpusDir() {
    if (const char* dir = std::getenv("QUILLORA_CORPUS_DIR"); dir && *dir)
        return dir;
    return QUILLORA_CORPUS_DIR;
}
