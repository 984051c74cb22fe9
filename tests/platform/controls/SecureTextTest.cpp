// The password edit's text store: every buffer it frees holds only zeros by then.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/controls/SecureText.h"

namespace {

// Checks each buffer as it is freed.
std::vector<bool>& FreedClean() {
    // The list lives outside the allocator because containers copy and rebind allocators freely;
    // every copy reports here.
    static std::vector<bool> seen;
    return seen;
}

template <typename T>
struct ProbeAllocator {
    using value_type = T;
    ProbeAllocator() = default;
    // A container may convert the allocator to another element type, and with no state there is
    // nothing to carry over.
    template <typename U>
    ProbeAllocator(const ProbeAllocator<U>&) {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    // The bytes are read before the memory goes back, since reading them afterwards would be
    // undefined. The count n covers the whole capacity, so unused space and the terminator are
    // checked too.
    void deallocate(T* p, std::size_t n) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(p);
        FreedClean().push_back(std::all_of(bytes, bytes + n * sizeof(T), [](unsigned char b) { return b == 0; }));
        std::allocator<T>().deallocate(p, n);
    }
};

TEST(SecureText, BuffersAreZeroedWhenReplacedGrownOrFreed) {
    using Text = platform::controls::BasicSecureText<ProbeAllocator<char16_t>>;
    // The list is static and would otherwise keep results from an earlier run in the same process.
    FreedClean().clear();
    {
        Text text(u"a password long enough to live outside the string");
        text += u" and then some more, so that the buffer grows and is given back";
        text = Text(u"another long password that replaces the first one entirely");
        text.shrink_to_fit();
    }
    // Without a minimum number of frees the next check could pass on an empty list.
    ASSERT_GE(FreedClean().size(), 3u);
    EXPECT_EQ(std::count(FreedClean().begin(), FreedClean().end(), false), 0);

    platform::controls::SecureText inline_(u"short");  // kept inside the object
    // Inline characters never reach an allocator, so the probe cannot see them; the pointer is
    // taken first and stays valid because the storage is part of the object.
    const char16_t* where = inline_.data();
    platform::controls::Wipe(inline_);
    EXPECT_TRUE(inline_.empty());
    EXPECT_TRUE(std::all_of(where, where + 5, [](char16_t c) { return c == 0; }));
}

}  // namespace
