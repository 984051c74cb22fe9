/*
 * Checks the growable byte buffer TMemory, the shared output buffer behind the free functions, and
 * loading and saving a TMemory as a file. The buffer tests follow size and capacity through
 * growth, trimming, inserts, attached blocks and refused requests. The file tests hold the file
 * open through a second handle that shares nothing, which makes a read or a replacement fail on
 * demand. The output buffer is global and has to be initialised before anything is appended.
 */
#include "framework/Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "framework/Utf8.h"
#include "framework/Exceptions.h"
#include "platform/Kernel.h"
#include "platform/testing/Testing.h"

namespace {

TEST(TMemory, CapacityIsTheSmallestPowerStepAndNeverShrinks) {
    TMemory m;
    struct Step {
        int size;
        int capacity;
    };
    // Capacity starts at 64 and doubles until the size fits, so 65 gives 128 and 129 gives 256.
    // The step to 10 keeps 128, because shrinking the size keeps the block; only size 0 releases
    // it.
    for (Step s : {Step{1, 64}, Step{64, 64}, Step{65, 128}, Step{10, 128}, Step{129, 256}, Step{1000, 1024},
                   Step{0, 0}}) {
        m.SetSize(s.size);
        EXPECT_EQ(m.Size(), s.size);
        EXPECT_EQ(m.Capacity(), s.capacity) << "size " << s.size;
    }
    EXPECT_EQ(m.Data(), nullptr);
    m.AppendByte(7);
    EXPECT_EQ(m.Capacity(), 64);
}

// A buffer done growing gives back its unused room, keeps its bytes and can grow again.
TEST(TMemory, TrimGivesBackTheRoomBeyondTheSize) {
    TMemory m;
    m.SetString(std::string(600, 'a'));
    EXPECT_EQ(m.Capacity(), 1024);
    m.Trim();
    EXPECT_EQ(m.Capacity(), 600);
    EXPECT_EQ(m.View(), std::string(600, 'a'));
    m.AppendByte('b');
    EXPECT_EQ(m.Size(), 601);
    EXPECT_EQ(m.View().back(), 'b');
    m.SetSize(100);
    m.Trim();
    EXPECT_EQ(m.Capacity(), 100);
    m.SetSize(90);
    m.Trim();  // less than 64 bytes to give back: kept
    EXPECT_EQ(m.Capacity(), 100);
}

TEST(TMemory, GrowthFailureLeavesTheBufferAsItWas) {
    TMemory m;
    m.SetString("keep");
    EXPECT_THROW(m.SetSize((1 << 30) + 1), EOutOfMemory);
    // Four bytes plus 0x7FFFFFFF does not fit in an int, so the sum must be refused before
    // anything is copied. The source holds only one character, and a copy of the claimed length
    // would run far past it.
    EXPECT_THROW(m.Append("x", 0x7FFFFFFF), EOutOfMemory);
    EXPECT_EQ(m.Size(), 4);
    EXPECT_EQ(m.Capacity(), 64);
    EXPECT_EQ(m.View(), "keep");
}

TEST(TMemory, AppendsAreLittleEndianAndCrossTheCapacity) {
    TMemory m;
    // One byte short of the first capacity, so the word appended next has its low byte in the old
    // room and its high byte beyond it.
    m.SetSize(63);
    std::memset(m.Data(), 0, 63);
    m.AppendWord(0x1234);
    EXPECT_EQ(m.Size(), 65);
    EXPECT_EQ(m.Capacity(), 128);
    EXPECT_EQ(m.Data()[63], 0x34);
    EXPECT_EQ(m.Data()[64], 0x12);

    TMemory v;
    v.AppendByte(1);
    v.AppendWordAndByte(0x0302, 4);
    v.AppendTwoWords(0x0605, 0x0807);
    v.AppendInt(-2);
    v.AppendString("ab");
    v.AppendWideString(u"\u00E9");
    const unsigned char expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b', 0xE9, 0};
    ASSERT_EQ(v.Size(), int(sizeof expected));
    EXPECT_EQ(std::memcmp(v.Data(), expected, sizeof expected), 0);

    // Source and target are the same buffer, so the length to copy has to be the one from before
    // the append: 16 bytes become 32.
    v.AppendMemory(v);
    EXPECT_EQ(v.Size(), 2 * int(sizeof expected));
    EXPECT_EQ(std::memcmp(v.Data() + sizeof expected, expected, sizeof expected), 0);
}

TEST(TMemory, InsertAndDeleteMoveTheTail) {
    TMemory m;
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += char('0' + i % 10);
    m.SetString(hundred);
    m.Insert("ab", 0, 2);
    EXPECT_EQ(m.View(), "ab" + hundred);
    m.Insert("XYZ", 50, 3);
    // Position 50 counts the two bytes inserted at the front, so XYZ lands between the digits 7
    // and 8 that were at 47 and 48 of the original text.
    EXPECT_EQ(m.View().substr(48, 7), "67XYZ89");
    // Undone in reverse order: removing the front bytes first would shift XYZ down to position 48.
    m.Delete(50, 3);
    m.Delete(0, 2);
    EXPECT_EQ(m.View(), hundred);
    EXPECT_EQ(m.Capacity(), 128);
}

TEST(TMemory, AssignAttachAndWideStrings) {
    TMemory a;
    a.SetWideString(u"hi");
    EXPECT_EQ(a.Size(), 4);
    TMemory b;
    b.Assign(a);
    EXPECT_EQ(b.View(), a.View());
    // The block comes from malloc and is not freed here, because Attach hands it over to the
    // buffer.
    void* block = std::malloc(10);
    std::memcpy(block, "0123456789", 10);
    b.Attach(block, 10);
    EXPECT_EQ(b.Capacity(), 10);
    b.AppendByte('!');  // grows from the attached size to a power step
    EXPECT_EQ(b.Capacity(), 64);
    EXPECT_EQ(b.View(), "0123456789!");
}

TEST(OutputBuffer, CollectsPiecesAndGrows) {
    InitOutputBuffer();
    AppendOutputText("abc");
    AppendOutputByte('d');
    // The low byte goes first, so 0x6665 appends 'e' and then 'f'.
    AppendOutputWord(0x6665);
    EXPECT_EQ(OutputText(), "abcdef");
    std::string big(70000, 'x');
    AppendOutputText(big);
    EXPECT_EQ(OutputLength(), 70006u);
    SetOutputLength(0);
    AppendOutputText("new");
    EXPECT_EQ(OutputText(), "new");
}

}  // namespace

namespace {

TEST(TMemoryFiles, MissingFileIsEmptyButUnreadableFileRaises) {
    testing_support::TempFolder temp;
    TMemory m;
    m.SetString("old");
    m.LoadFromFile(Utf8ToWide(temp.File("missing.bin")));
    EXPECT_EQ(m.Size(), 0);
    m.LoadFromFile(Utf8ToWide(temp.File("no/such/folder.bin")));
    EXPECT_EQ(m.Size(), 0);

    // The length is given explicitly because the text holds a zero byte, at which a plain literal
    // would end.
    std::u16string name = Utf8ToWide(temp.Write("data.bin", std::string("a\0b", 3)));
    m.LoadFromFile(name);
    EXPECT_EQ(m.View(), std::string("a\0b", 3));

    // Another writer holding the file without sharing it: the file exists but cannot be read.
    HANDLE holder = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_THROW(m.LoadFromFile(name), Exception);
    CloseHandle(holder);
}

TEST(TMemoryFiles, SaveReplacesWholeFileOrKeepsTheOld) {
    testing_support::TempFolder temp;
    std::string path = temp.Write("settings.bin", "old contents");
    std::u16string name = Utf8ToWide(path);
    TMemory m;
    m.SetString("new");
    m.SaveToFile(name);
    EXPECT_EQ(testing_support::ReadFile(path), "new");

    // Share mode 0 keeps others from opening or replacing the file while this handle lives. The
    // save must then raise and leave the old contents, and the handle has to be closed before the
    // file can be read back.
    HANDLE holder = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    m.SetString("newer");
    EXPECT_THROW(m.SaveToFile(name), EAbort);
    CloseHandle(holder);
    EXPECT_EQ(testing_support::ReadFile(path), "new");
    EXPECT_THROW(m.SaveToFile(Utf8ToWide(temp.File("no/folder/x.bin"))), EAbort);
}

}  // namespace
