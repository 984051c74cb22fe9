#include "platform/testing/FontFiles.h"

#include <gtest/gtest.h>

#include "platform/Kernel.h"

namespace testing_support {

std::string RenamedBoxFontFile() {
    HRSRC res = FindResourceA(nullptr, "QUILLORABOX", RT_RCDATA);
    EXPECT_NE(res, nullptr);
    if (!res) return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, res)));
    std::string bytes(data, SizeofResource(nullptr, res));
    const std::string from("\0B\0o\0x", 6), to("\0P\0a\0d", 6);
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at))
        bytes.replace(at, from.size(), to);
    return bytes;
}

}  // namespace testing_support
