// A fixture world for the shell's folder services: a fresh home with empty XDG folders, its
// own private temporary folder, and an installed copy at <root>/prog/ with the default user
// files folder. Everything is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "framework/Utf8.h"
#include "platform/Shell.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/Testing.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/StoredPaths.h"
#include "shell/folders/TempFiles.h"

class ProgramWorld : public ::testing::Test {
protected:
    ProgramWorld() {
        std::filesystem::create_directories(Root() + "/home");
        std::filesystem::create_directories(Root() + "/run");
        std::filesystem::create_directories(Root() + "/prog");
        env_[0].emplace("HOME", Root() + "/home");
        env_[1].emplace("XDG_CONFIG_HOME", std::nullopt);
        env_[2].emplace("XDG_DATA_HOME", std::nullopt);
        env_[3].emplace("XDG_RUNTIME_DIR", Root() + "/run");
    }
    void SetUp() override {
        SetProgramLocation(W("/prog/"), false);
        SetUserFilesFolder(u"");
        ResetTempNameCounter();
    }
    void TearDown() override {
        SetProgramLocation(u"", false);
        SetUserFilesFolder(u"");
        SuspendPortablePathForm(false);
        platform::SetSystemInfoRoot("");
    }

    std::string Root() const { return root_.Path().string(); }
    // A path below the root, as the shell's wide form.
    std::u16string W(const std::string& relative) const { return Utf8ToWide(Root() + relative); }
    std::string Write(const std::string& relative, const std::string& bytes = "x") const {
        std::filesystem::path path = root_.Path() / relative.substr(1);
        std::filesystem::create_directories(path.parent_path());
        testing_support::WriteFile(path.string(), bytes);
        return path.string();
    }
    bool Exists(const std::string& relative) const {
        return std::filesystem::exists(std::filesystem::symlink_status(Root() + relative));
    }
    // Mount points below the root, as the system would list them.
    void MountAt(const std::string& relativeMountPoints) {
        std::filesystem::create_directories(Root() + "/sys/proc/self");
        std::string lines = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
        std::size_t start = 0;
        while (start < relativeMountPoints.size()) {
            std::size_t end = relativeMountPoints.find(' ', start);
            if (end == std::string::npos)
                end = relativeMountPoints.size();
            lines += "2 1 8:17 / " + Root() + relativeMountPoints.substr(start, end - start) + " rw - vfat /dev/sdb1 rw\n";
            start = end + 1;
        }
        testing_support::WriteFile(Root() + "/sys/proc/self/mountinfo", lines);
        platform::SetSystemInfoRoot(Root() + "/sys");
    }

    testing_support::TempFolder root_;
    std::optional<testing_support::ScopedEnv> env_[4];
};
