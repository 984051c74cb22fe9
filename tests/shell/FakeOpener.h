// A recording "xdg-open" first on PATH for tests of opening links: every call's arguments are
// written as one line, each argument in brackets; the exit code comes from the file "exit"
// beside it (0 when missing).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/ScopedEnv.h"
#include "platform/testing/Testing.h"

class FakeOpener {
public:
    // The recorder stands in for the named desktop helper ("xdg-email" for mail).
    explicit FakeOpener(const std::string& program = "xdg-open") {
        const std::filesystem::path bin = folder_.Path() / "bin";
        std::filesystem::create_directories(bin);
        const std::string record = (folder_.Path() / "calls").string();
        const std::string exitFile = (folder_.Path() / "exit").string();
        std::ofstream(bin / program) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" << record
                                        << "'; done\nprintf '\\n' >> '" << record << "'\ncode=0\n[ -f '" << exitFile
                                        << "' ] && code=$(cat '" << exitFile << "')\nexit $code\n";
        std::filesystem::permissions(bin / program, std::filesystem::perms::owner_all);
        // In front of the PATH as it is, so that stand-ins for several helpers can be set up.
        const char* outer = std::getenv("PATH");
        path_.emplace("PATH", bin.string() + ":" + (outer && *outer ? outer : "/usr/bin:/bin"));
    }
    // The exit code of the following calls.
    void ExitWith(int code) const { std::ofstream(folder_.Path() / "exit") << code; }
    // Each call's arguments, as "[one][two]".
    std::vector<std::string> Calls() const {
        std::ifstream in(folder_.Path() / "calls");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void Clear() const { std::filesystem::remove(folder_.Path() / "calls"); }

private:
    testing_support::TempFolder folder_;
    std::optional<testing_support::ScopedEnv> path_;
};
