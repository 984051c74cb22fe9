/*
 * Gives tests temporary folders, file reading and writing, and shell commands whose output comes
 * back as a string. OpenableCopy joins the first two: it knows a corpus document by the prefix
 * that CorpusPath puts on it and copies it below a TempFolder, so the copy lives only as long as
 * that object. ReadFile and WriteFile report failure as a GoogleTest expectation, so the test goes
 * on after it.
 */
#include "platform/testing/Testing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testing_support {

TempFolder::TempFolder() {
    // mkdtemp replaces the X's in the buffer itself, so the pattern must be writable and
    // afterwards holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error_code, remove_all reports a file system failure instead of throwing it out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
    std::string path = File(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, bytes);
    return path;
}

std::string CorpusPath(const std::string& relative) {
    return std::string(QUILLORA_CORPUS_DIR) + "/" + relative;
}

std::string OpenableCopy(const TempFolder& folder, const std::string& path) {
    namespace fs = std::filesystem;
    if (path.rfind(CorpusPath(""), 0) != 0 || !fs::is_regular_file(path))
        return path;
    fs::create_directories(folder.Path() / "corpus");
    const std::string copy = (folder.Path() / "corpus" / fs::path(path).filename()).string();
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    // copy_file carries the permissions over, so a read-only corpus file would otherwise give a
    // read-only copy.
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    return copy;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

bool HasTool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string RunTool(const std::string& command) {
    std::string out;
    // When popen fails the result stays empty; the command's exit status is not passed on.
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

}  // namespace testing_support
