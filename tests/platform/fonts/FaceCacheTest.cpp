// The face store kept between runs: it must give the faces a fresh scan gives, read a file again
// only when its size or time changed, and never trust a damaged store.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fonts/FaceCache.h"
#include "platform/fonts/FaceData.h"

namespace fs = std::filesystem;
using platform::fonts::FaceInfo;
using platform::fonts::ScanFontFiles;

namespace {

const char* const kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const char* const kMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf";

class FaceStore : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillora-facestore-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        store_ = folder_ + "/faces";
        serif_ = folder_ + "/a.ttf";
        mono_ = folder_ + "/b.ttf";
        fs::copy_file(kSerif, serif_);
        fs::copy_file(kMono, mono_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Gives path other bytes of the same size and puts its old change time back, so only the
    // store can still know what it held.
    static void SwapContentKeepingStamp(const std::string& path, const std::string& from) {
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        std::ifstream in(from, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        bytes.resize(static_cast<std::size_t>(before.st_size), '\0');
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    std::string folder_, store_, serif_, mono_;
};

void ExpectSameFaces(const std::vector<FaceInfo>& a, const std::vector<FaceInfo>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].source, b[i].source);
        EXPECT_EQ(a[i].family, b[i].family);
        EXPECT_EQ(a[i].style, b[i].style);
        EXPECT_EQ(a[i].fullName, b[i].fullName);
        EXPECT_EQ(a[i].weight, b[i].weight);
        EXPECT_EQ(a[i].italic, b[i].italic);
        EXPECT_EQ(a[i].fixedPitch, b[i].fixedPitch);
        EXPECT_EQ(a[i].symbolEncoded, b[i].symbolEncoded);
        EXPECT_EQ(0, std::memcmp(a[i].panose, b[i].panose, sizeof a[i].panose));
        EXPECT_EQ(0, std::memcmp(a[i].codePages, b[i].codePages, sizeof a[i].codePages));
        EXPECT_EQ(0, std::memcmp(a[i].unicodeRanges, b[i].unicodeRanges, sizeof a[i].unicodeRanges));
    }
}

TEST_F(FaceStore, SecondRunTakesEveryFaceFromTheStoreAsAFreshScanGivesIt) {
    const std::vector<std::string> files{serif_, mono_, folder_ + "/missing.ttf"};
    const auto fresh = ScanFontFiles(files, "");
    ASSERT_EQ(fresh.faces.size(), 2u);
    EXPECT_EQ(fresh.faces[0].family, u"Liberation Serif");
    EXPECT_TRUE(fresh.faces[1].fixedPitch);

    const auto first = ScanFontFiles(files, store_);
    EXPECT_EQ(first.scanned, 2);
    const auto second = ScanFontFiles(files, store_);
    EXPECT_EQ(second.scanned, 0);
    ExpectSameFaces(second.faces, fresh.faces);
}

TEST_F(FaceStore, AFileIsReadAgainOnlyWhenItsSizeOrTimeChanged) {
    ScanFontFiles({serif_, mono_}, store_);
    // Same size and time: the store's record stands, though the bytes are now another face.
    SwapContentKeepingStamp(serif_, kMono);
    auto kept = ScanFontFiles({serif_, mono_}, store_);
    EXPECT_EQ(kept.scanned, 0);
    ASSERT_EQ(kept.faces.size(), 2u);
    EXPECT_EQ(kept.faces[0].family, u"Liberation Serif");

    // A new time: read again, and the store learns the new face.
    const timespec later[2] = {{0, UTIME_OMIT}, {4102444800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, serif_.c_str(), later, 0), 0);
    auto reread = ScanFontFiles({serif_, mono_}, store_);
    EXPECT_EQ(reread.scanned, 1);
    ASSERT_EQ(reread.faces.size(), 2u);
    EXPECT_EQ(reread.faces[0].family, u"Liberation Mono");
    EXPECT_EQ(reread.faces[0].source.path, serif_);
    EXPECT_EQ(ScanFontFiles({serif_, mono_}, store_).scanned, 0);
}

TEST_F(FaceStore, ADamagedOrForeignStoreIsScannedPast) {
    ScanFontFiles({serif_, mono_}, store_);
    std::string good;
    {
        std::ifstream in(store_, std::ios::binary);
        good.assign((std::istreambuf_iterator<char>(in)), {});
    }
    const std::string damaged[] = {
        good.substr(0, good.size() / 2),                  // cut short
        good + "tail",                                    // trailing bytes
        "NOTOURS!" + good.substr(8),                      // another program's file
        good.substr(0, 12) + std::string(4, '\xff') + good.substr(16),  // an absurd string length
    };
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        std::ofstream(store_, std::ios::binary | std::ios::trunc) << bytes;
        const auto result = ScanFontFiles({serif_, mono_}, store_);
        EXPECT_EQ(result.scanned, 2);
        ASSERT_EQ(result.faces.size(), 2u);
        EXPECT_EQ(result.faces[0].family, u"Liberation Serif");
    }
}

TEST_F(FaceStore, FilesNoLongerListedLeaveTheStore) {
    ScanFontFiles({serif_, mono_}, store_);
    ScanFontFiles({mono_}, store_);
    // The serif file is unknown to the store now, so listing it again reads it.
    EXPECT_EQ(ScanFontFiles({serif_, mono_}, store_).scanned, 1);
}

}  // namespace
