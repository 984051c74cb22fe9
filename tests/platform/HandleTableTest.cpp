#include <gtest/gtest.h>

#include "platform/core/HandleTable.h"

namespace {

using platform::HandleKind;
using platform::HandleObject;
using platform::HandleTable;

struct Thing : HandleObject {
    int value = 0;
};

TEST(HandleTable, StaleHandlesFailForever) {
    auto& table = HandleTable::Instance();
    auto first = table.Add(HandleKind::Other, std::make_shared<Thing>());
    ASSERT_NE(first, 0u);
    EXPECT_LE(first, 0x7FFFFFFFu);  // fits a 32-bit field of a stored record
    EXPECT_NE(table.Get(first, HandleKind::Other), nullptr);
    EXPECT_EQ(table.Get(first, HandleKind::File), nullptr);  // wrong kind

    EXPECT_NE(table.Remove(first, HandleKind::Other), nullptr);
    EXPECT_EQ(table.Remove(first, HandleKind::Other), nullptr);  // removed twice

    // The slot is reused with a new generation; the old value still fails.
    auto second = table.Add(HandleKind::Other, std::make_shared<Thing>());
    EXPECT_NE(second, first);
    EXPECT_EQ(table.Get(first, HandleKind::Other), nullptr);
    EXPECT_NE(table.Get(second, HandleKind::Other), nullptr);
    table.Remove(second, HandleKind::Other);

    EXPECT_EQ(table.Get(0, HandleKind::Other), nullptr);
    EXPECT_EQ(table.Get(0xFFFFFFFFFFull, HandleKind::Other), nullptr);
}

}  // namespace
