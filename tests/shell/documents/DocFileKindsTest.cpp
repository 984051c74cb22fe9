// File kinds by extension, the document formats' names and the dialog filters.
#include <gtest/gtest.h>

#include "shell/documents/DocFileKinds.h"
#include "shell/mainwindow/MainForm.h"

namespace {

// Each row runs through all four classifiers, so it also checks that a path of one kind isn't
// claimed by another. A picture is reported as a type number, and anything else as kNotAPicture.
TEST(DocFileKindsTest, KindsByExtension) {
    struct Row {
        const char16_t* path;
        int picture;
        bool document, web, project;
    };
    // Mixed-case extensions such as .JPEG, .TXT and .QLPJ show that case is ignored.
    // "/a.rtf/noext" has its dot in the folder name, so it must not count as a document, while
    // "/a/.png" is a picture although nothing stands before the dot.
    const Row rows[] = {
        {u"/a/b.JPEG", 3, false, false, false},   {u"/a/b.jpe", kNotAPicture, false, false, false},
        {u"/a/b.jpg", 3, false, false, false},    {u"/a/b.Png", 5, false, false, false},
        {u"/a/b.bmp", 0, false, false, false},    {u"/a/b.TXT", kNotAPicture, true, false, false},
        {u"/a/b.HTM", kNotAPicture, false, true, false}, {u"/a/b.docx", kNotAPicture, true, false, false},
        {u"/a/b.mpeg", kNotAPicture, false, true, false}, {u"/a/b.QLPJ", kNotAPicture, false, false, true},
        {u"/a.rtf/noext", kNotAPicture, false, false, false}, {u"/a/b", kNotAPicture, false, false, false},
        {u"/a/.png", 5, false, false, false},
    };
    for (const Row& row : rows) {
        // The trace text narrows each char16_t to a char, which loses nothing only while the paths
        // in the table stay ASCII.
        SCOPED_TRACE(std::string(row.path, row.path + std::char_traits<char16_t>::length(row.path)));
        EXPECT_EQ(PictureTypeOfFile(row.path), row.picture);
        EXPECT_EQ(IsDocumentFile(row.path), row.document);
        EXPECT_EQ(IsWebOrMediaFile(row.path), row.web);
        EXPECT_EQ(IsProjectFile(row.path), row.project);
    }
}

TEST(DocFileKindsTest, FormatNamesAndSaveFilterPositions) {
    // Unlike extensions, format names are matched by exact case.
    EXPECT_EQ(FormatFromName(u"rtf"), kNoDocFormat);
    EXPECT_EQ(FormatFromName(u"RTF"), 0);
    EXPECT_EQ(FormatFromName(u"TXT"), 6);
    EXPECT_EQ(FormatFromName(u""), kNoDocFormat);
    EXPECT_FALSE(IsWritableFormat(3));
    EXPECT_FALSE(IsWritableFormat(5));
    EXPECT_TRUE(IsWritableFormat(4));
    // RTF, DOC, DOCX, COD, TXT at positions 1-5, and back.
    const int writable[] = {0, 1, 2, 4, 6};
    // Positions count from 1 and the array from 0. Because formats 3 and 5 are left out, position
    // 4 gives writable[3] = 4 and position 5 gives writable[4] = 6.
    for (int position = 1; position <= 5; ++position) {
        EXPECT_EQ(FormatToSaveFilterIndex(writable[position - 1]), position);
        EXPECT_EQ(SaveFilterIndexToFormat(position), writable[position - 1]);
    }
    EXPECT_EQ(FormatToSaveFilterIndex(4), 4);
    EXPECT_EQ(SaveFilterIndexToFormat(5), 6);
}

TEST(DocFileKindsTest, DialogFilters) {
    const std::u16string save = SaveDocumentFilter();
    // Captions and patterns alternate with a bar between them and none at the end, so n items hold
    // 2n - 1 bars: 9 for five items, 17 for nine.
    EXPECT_EQ(std::count(save.begin(), save.end(), u'|'), 9);  // five items of caption and pattern
    EXPECT_EQ(save.find(u"OpenDocument"), std::u16string::npos);
    EXPECT_EQ(save.find(u"Write"), std::u16string::npos);
    const std::u16string open = OpenDocumentFilter();
    EXPECT_EQ(std::count(open.begin(), open.end(), u'|'), 17);  // nine items
    EXPECT_NE(open.find(u"All Document Types|*.rtf;*.doc;*.docx;*.dot;*.odt;*.cod;*.wri;*.txt|"), std::u16string::npos);
    EXPECT_TRUE(open.ends_with(u"All Files (*.*)|*.*"));
}

TEST(DocFileKindsTest, PrepareForCommandHidesTheTypingPopups) {
    struct Popups : TypingPopups {
        int hidden = 0;
        void Hide() override { ++hidden; }
    } popups;
    PrepareForCommand();  // none installed: nothing happens
    SetTypingPopups(&popups);
    PrepareForCommand();
    // The popups object lives on the stack, so it must be uninstalled before the test returns. The
    // command after this must leave the count at 1.
    SetTypingPopups(nullptr);
    PrepareForCommand();
    EXPECT_EQ(popups.hidden, 1);
}

}  // namespace
