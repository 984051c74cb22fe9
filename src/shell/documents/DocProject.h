// Document projects: text files ".qlpj" listing documents to open together, one stored path a
// line, "*" before the one to activate.
#pragma once

#include <string>
#include <vector>

namespace model {
class TDoc;
}

// Only this many lines of a project are used, and a larger file than this is no project.
inline constexpr int kProjectLineLimit = 100;
inline constexpr std::size_t kProjectFileLimit = 1u << 20;

class TDocProject {
public:
    std::u16string path;

    // Reads the whole file ("Cannot open file" / "Error reading file" on failure, and a file
    // above kProjectFileLimit is refused silently); on success the project takes the path.
    bool ReadFile(const std::u16string& file, std::string& bytes);
    // Writes the project from the documents (the active one marked); nothing is written when
    // the bytes would not change. A failed write keeps the old file whole.
    bool Save(const std::u16string& file, const std::vector<model::TDoc*>& documents, const model::TDoc* active);
};

// The project file's text from document paths (active: index of the marked one, -1 none).
std::string BuildProjectText(const std::vector<std::u16string>& paths, int active);
// False for bytes that are no text: any control character other than line feed and carriage
// return (a UTF-16 file holds zero bytes).
bool IsProjectText(const std::string& bytes);
// The lines of a project file: UTF-8 after a byte-order mark, else the user's code page.
std::vector<std::u16string> ProjectLines(const std::string& bytes);
// The moved form of a path: its mount point replaced by the mount point of the project file.
std::u16string MovedProjectPath(const std::u16string& path, const std::u16string& projectFile);
