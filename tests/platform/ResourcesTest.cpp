/*
 * Looks up resources built into the test program through the Windows resource calls and compares
 * their bytes with the text file they came from. One helper turns a name and type into bytes and
 * the other unpacks a zlib copy, so plain, compressed and form data are all held against the same
 * source.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "platform/Kernel.h"
#include "platform/testing/Testing.h"

namespace {

std::string ResourceBytes(const char* name, const char* type) {
    HRSRC r = FindResourceA(nullptr, name, type);
    // The marker keeps a failed lookup apart from an empty resource in the comparisons.
    if (!r)
        return "<missing>";
    DWORD size = SizeofResource(nullptr, r);
    auto* data = static_cast<const char*>(LockResource(LoadResource(nullptr, r)));
    return std::string(data, size);
}

std::string Inflate(const std::string& z) {
    std::string out(4096, '\0');
    // Goes in as the buffer's capacity and comes out as the inflated length; a text over 4096
    // bytes fails the check.
    uLongf size = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(z.data()), z.size()), Z_OK);
    out.resize(size);
    return out;
}

TEST(Resources, EmbeddedTextComesBackExactly) {
    std::string source = testing_support::ReadFile(testing_support::TestDataPath("resources/sample.txt"));
    EXPECT_EQ(ResourceBytes("SAMPLE", "TXT"), source);
    // Names and types ignore case, as on Windows.
    EXPECT_EQ(ResourceBytes("sample", "txt"), source);

    std::string compressed = ResourceBytes("SAMPLEZ", "TXT");
    EXPECT_NE(compressed, source);
    EXPECT_EQ(Inflate(compressed), source);

    EXPECT_EQ(ResourceBytes("TESTFORM", RT_RCDATA), source);
    // The text form "#10" means the integer type 10, which is RT_RCDATA.
    EXPECT_EQ(ResourceBytes("TESTFORM", "#10"), source);
}

TEST(Resources, UnknownNamesAndTypesAreNotFound) {
    SetLastError(0);
    EXPECT_EQ(FindResourceA(nullptr, "NOSUCH", "TXT"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceA(nullptr, "SAMPLE", "NOTYPE"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(FindResourceW(nullptr, u"SAMPLE", u"TXT") != nullptr, true);
    EXPECT_EQ(FindResourceW(nullptr, u"SAMPL\u00c9", u"TXT"), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
}

TEST(Resources, ProgramResourcesAreInstalled) {
    EXPECT_NE(FindResourceA(nullptr, "LICENSE", "TXT"), nullptr);
}

}  // namespace
