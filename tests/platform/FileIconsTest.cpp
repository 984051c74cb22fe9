// File-type icons: MIME types from the globs, icon names, the themed PNG and the icon made of it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Gdi.h"
#include "platform/Shell.h"
#include "platform/User.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/Testing.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A data folder of our own: globs with weights, lengths and case, one generic icon and a
// 16-pixel themed PNG whose left half is opaque red and right half transparent.
class FileIconsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::path share = folder.Path() / "share";
        Write(share / "mime/globs2",
              "# comment\n"
              "50:text/x-low:*.doc\n"
              "60:application/x-high:*.doc\n"
              "50:text/x-short:*.tar\n"
              "50:application/x-long:*.tar.gz\n"
              "50:text/x-upper:*.C:cs\n"
              "50:text/x-lower:*.c\n"
              "50:application/x-pictured:*.pic\n");
        Write(share / "mime/generic-icons", "application/x-pictured:x-office-document\n");
        fs::path png = share / "icons/hicolor/16x16/mimetypes/x-office-document.png";
        fs::create_directories(png.parent_path());
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgba(cr, 1, 0, 0, 1);
        cairo_rectangle(cr, 0, 0, 8, 16);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(surface, png.c_str());
        cairo_surface_destroy(surface);
        dataHome.emplace("XDG_DATA_HOME", (folder.Path() / "home").string());
        dataDirs.emplace("XDG_DATA_DIRS", share.string());
    }
    TempFolder folder;
    std::optional<ScopedEnv> dataHome, dataDirs;
};

TEST_F(FileIconsFixture, GlobsChooseByWeightThenLengthAndKeepCaseWhereMarked) {
    const std::pair<const char*, const char*> cases[] = {
        {"/any/folder/Letter.DOC", "application/x-high"},  // weight beats order; case ignored
        {"backup.tar.gz", "application/x-long"},           // the longer pattern at equal weight
        {"main.C", "text/x-upper"},
        {"main.c", "text/x-lower"},                        // "*.C" is case-sensitive
        {"notes.unknown", ""},
        {"noextension", ""},
        {"/folder/", ""},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(platform::MimeTypeOfFileName(name), type) << name;
}

TEST_F(FileIconsFixture, IconNamesAndTheIconComeFromTheTheme) {
    EXPECT_EQ(platform::IconNamesOfMimeType("application/x-pictured"),
              (std::vector<std::string>{"application-x-pictured", "x-office-document", "application-x-generic"}));
    EXPECT_TRUE(platform::IconNamesOfMimeType("nonsense").empty());
    EXPECT_FALSE(platform::FindThemeIconFile("x-office-document", 16).empty());
    EXPECT_TRUE(platform::FindThemeIconFile("x-office-document", 32).empty());
    EXPECT_TRUE(platform::FindThemeIconFile("../16x16/mimetypes/x-office-document", 16).empty());

    HICON icon = platform::LoadFileTypeIcon("drawing.pic", 16);
    ASSERT_NE(icon, nullptr);
    // Drawn on white: the opaque half is red, the transparent half leaves the white.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(DrawIcon(dc, 0, 0, icon));
    EXPECT_EQ(GetPixel(dc, 2, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 12, 5), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(DestroyIcon(icon));

    // No type, or a type without any themed picture: no icon, so the caller keeps its own.
    EXPECT_EQ(platform::LoadFileTypeIcon("notes.unknown", 16), nullptr);
    EXPECT_EQ(platform::LoadFileTypeIcon("main.c", 16), nullptr);
}

// The desktop's own database, when the system has it.
TEST(FileIconsSystem, DocumentNamesFindTheirTypeAndAThemedIcon) {
    ScopedEnv dataHome("XDG_DATA_HOME", std::string("/nonexistent"));
    ScopedEnv dataDirs("XDG_DATA_DIRS", std::string("/usr/share"));
    if (!fs::exists("/usr/share/mime/globs2"))
        GTEST_SKIP() << "shared-mime-info is not installed";
    EXPECT_EQ(platform::MimeTypeOfFileName("Report.rtf"), "application/rtf");
    EXPECT_EQ(platform::MimeTypeOfFileName("notes.txt"), "text/plain");
    EXPECT_EQ(platform::MimeTypeOfFileName("file.qzqzq"), "");
    if (!fs::exists("/usr/share/icons/Adwaita/16x16") && !fs::exists("/usr/share/icons/hicolor/16x16/mimetypes"))
        GTEST_SKIP() << "no icon theme is installed";
    for (const char* name : {"Report.rtf", "notes.txt"}) {
        HICON icon = platform::LoadFileTypeIcon(name, 16);
        EXPECT_NE(icon, nullptr) << name;
        ICONINFO info{};
        if (icon && GetIconInfo(icon, &info)) {
            BITMAP bitmap{};
            GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
            EXPECT_EQ(bitmap.bmWidth, 16);
            DeleteObject(info.hbmMask);
            DeleteObject(info.hbmColor);
        }
        DestroyIcon(icon);
    }
    EXPECT_EQ(platform::LoadFileTypeIcon("file.qzqzq", 16), nullptr);
}

}  // namespace
