#include "framework/Streams.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "framework/CodePages.h"
#include "framework/Exceptions.h"
#include "platform/testing/Testing.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempFolder;

std::u16string Wide(const std::string& path) { return Utf8ToWide(path); }

std::string ReadAll(TStream& stream) {
    std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
    stream.MoveTo(0);
    stream.ReadBuffer(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

TEST(FileStreamTest, MissingFileReadsAsEmpty) {
    TempFolder folder;
    for (int mode : {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, fmOpenReadWrite}) {
        SCOPED_TRACE(mode);
        TFileStream stream(Wide(folder.File("missing.txt")), mode);
        EXPECT_EQ(stream.Handle(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(stream.GetSize(), 0);
        char byte = 0;
        EXPECT_EQ(stream.Read(&byte, 1), 0);
        EXPECT_NO_THROW(stream.ReadBuffer(&byte, 0));
        EXPECT_THROW(stream.ReadBuffer(&byte, 1), EAbort);
    }
    TFileStream inMissingFolder(Wide(folder.File("no/such/file")), fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(inMissingFolder.GetSize(), 0);
}

TEST(FileStreamTest, ExistingFileThatCannotBeOpenedRaises) {
    TempFolder folder;
    std::string path = folder.Write("locked.txt", "keep me");
    TFileStream holder(Wide(path), fmOpenReadWrite | fmShareExclusive);
    ASSERT_NE(holder.Handle(), INVALID_HANDLE_VALUE);
    try {
        TFileStream second(Wide(path), fmOpenRead | fmShareDenyNone);
        FAIL() << "a locked file must not read as empty";
    } catch (const EAbort&) {
        FAIL() << "an unreadable file is an error with a message, not the silent abort";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message.find("locked.txt"), std::string::npos);
    }
}

TEST(FileStreamTest, CreateInMissingFolderRaisesSilentAbort) {
    TempFolder folder;
    EXPECT_THROW(TFileStream(Wide(folder.File("no/such/folder/out.txt")), fmCreate), EAbort);
}

TEST(FileStreamTest, CreateWritesReadsAndSeeks) {
    TempFolder folder;
    std::string path = folder.File("out.bin");
    {
        TFileStream stream(Wide(path), fmCreate);
        stream.WriteBuffer("hello world", 11);
        EXPECT_EQ(stream.GetPosition(), 11);
        stream.SetStreamSize(5);
        EXPECT_EQ(stream.GetSize(), 5);
    }
    EXPECT_EQ(ReadFile(path), "hello");

    TFileStream reader(Wide(path), fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(reader.Seek(-2, soFromEnd), 3);
    char tail[3] = {};
    EXPECT_EQ(reader.Read(tail, 3), 2);
    EXPECT_EQ(std::string(tail, 2), "lo");
}

// A save replaces the old file only as a whole: never when the writing code fails.
TEST(FileStreamTest, CreateKeepsOldFileUnlessCompleted) {
    TempFolder folder;
    std::string path = folder.Write("settings.ini", "old contents");

    try {
        TFileStream stream(Wide(path), fmCreate);
        stream.WriteBuffer("new", 3);
        EXPECT_EQ(ReadFile(path), "old contents");  // not truncated while writing
        throw std::runtime_error("writer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadFile(path), "old contents");

    {
        TFileStream stream(Wide(path), fmCreate);
        stream.WriteBuffer("discarded", 9);
        stream.Discard();
    }
    EXPECT_EQ(ReadFile(path), "old contents");

    {
        TFileStream stream(Wide(path), fmCreate);
        stream.WriteBuffer("new contents", 12);
        stream.Commit();
        EXPECT_EQ(stream.Handle(), INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(ReadFile(path), "new contents");
}

TEST(MemoryStreamTest, CapacityGrowsInSteps) {
    TMemoryStream stream;
    EXPECT_EQ(stream.Capacity(), 0);
    stream.WriteBuffer("x", 1);
    EXPECT_EQ(stream.Capacity(), 8192);
    std::string rest(8192, 'y');
    stream.WriteBuffer(rest.data(), 8192);
    EXPECT_EQ(stream.Size(), 8193);
    EXPECT_EQ(stream.Capacity(), 16384);
    stream.Reset();
    EXPECT_EQ(stream.Capacity(), 0);
    EXPECT_EQ(stream.Memory(), nullptr);
    EXPECT_EQ(stream.Size(), 0);
}

TEST(MemoryStreamTest, PositionsBeyondTheData) {
    TMemoryStream stream;
    stream.WriteBuffer("abcd", 4);
    EXPECT_EQ(stream.Seek(10, soFromBeginning), 10);
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 0);
    EXPECT_EQ(stream.Seek(-20, soFromCurrent), -10);
    EXPECT_EQ(stream.Read(&byte, 1), 0);
    EXPECT_EQ(stream.Write("z", 1), 0);

    // A write past the end fills the gap with zeros.
    stream.MoveTo(6);
    stream.WriteBuffer("z", 1);
    EXPECT_EQ(stream.Bytes(), std::string("abcd\0\0z", 7));

    stream.SetStreamSize(10);
    stream.MoveTo(8);
    stream.SetStreamSize(2);
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_EQ(stream.Bytes(), "ab");
}

TEST(StreamTest, CopyFromWholeSourceOrCount) {
    std::string data(150000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    TMemoryStream source;
    source.WriteBuffer(data.data(), static_cast<int>(data.size()));

    TMemoryStream whole;
    source.MoveTo(1234);
    EXPECT_EQ(whole.CopyFrom(source, 0), 150000);
    EXPECT_EQ(whole.Bytes(), data);

    TMemoryStream part;
    source.MoveTo(100);
    EXPECT_EQ(part.CopyFrom(source, 70000), 70000);
    EXPECT_EQ(part.Bytes(), data.substr(100, 70000));

    TMemoryStream tooMuch;
    source.MoveTo(149990);
    EXPECT_THROW(tooMuch.CopyFrom(source, 11), EAbort);
}

TEST(ResourceStreamTest, ViewsResourceOrIsEmpty) {
    static const char kBytes[] = "line one\r\nline two";
    static const ResourceEntry kTable[] = {{"TXT", "STREAMSTEST", kBytes, sizeof kBytes - 1}};
    RegisterResourceTable(kTable, 1);

    TResourceStream stream("StreamsTest", "TXT");
    EXPECT_EQ(ReadAll(stream), kBytes);
    EXPECT_EQ(stream.Write("x", 1), 0);

    TResourceStream missing("NoSuchResource", "TXT");
    EXPECT_EQ(missing.GetSize(), 0);
}

}  // namespace
