// The one private folder a fuzz target writes its inputs into, made on first use and removed,
// with all it holds, when the process ends; a run leaves nothing in the temporary folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline const std::filesystem::path& FuzzScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::error_code ignored;
        std::string pattern = (std::filesystem::temp_directory_path(ignored) / "quillora-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    // Registered once the folder exists, so that it runs before the path itself is destroyed.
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
