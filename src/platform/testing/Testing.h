// Test support shared by every test program: temporary folders and fixture files.
// Linked only into tests.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Path of a file inside the folder (not created).
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Writes a file inside the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// A file of the test data folder of the subsystem under test (tests/<subsystem>/data); each
// test program is built with its own folder.
#ifdef QUILLORA_TEST_DATA
inline std::string TestDataPath(const std::string& relative) {
    return std::string(QUILLORA_TEST_DATA) + "/" + relative;
}
#endif
// A document of the shared corpus, read in place.
std::string CorpusPath(const std::string& relative);
// The file to hand to the program's open flow for `path`: a corpus document is copied, writable,
// into `folder`'s "corpus" folder, since the program holds an opened document for writing and
// would refuse other test programs reading the same corpus file meanwhile; other paths stay.
std::string OpenableCopy(const TempFolder& folder, const std::string& path);
// The whole file as bytes; fails the current test when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Whether a program is on the search path (the independent checkers a test may skip without).
bool HasTool(const char* tool);
// Runs a command line of the test's own making and gives what it printed, errors included.
std::string RunTool(const std::string& command);

// A plain-ASCII string (a temporary path, a URL) as UTF-16, character by character.
inline std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace testing_support
