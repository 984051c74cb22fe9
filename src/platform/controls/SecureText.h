// Text that must leave no copy behind, such as what is typed into a password edit: every
// buffer the string gives back is zeroed before it is freed, and Wipe zeroes the characters
// the string still holds (also those kept inside the string object itself).
#pragma once

#include <memory>
#include <string>

namespace platform::controls {

template <typename T, typename Base = std::allocator<T>>
struct WipingAllocator {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = WipingAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
    };
    WipingAllocator() = default;
    template <typename U, typename B>
    WipingAllocator(const WipingAllocator<U, B>&) {}
    T* allocate(std::size_t n) { return Base().allocate(n); }
    void deallocate(T* p, std::size_t n) {
        volatile unsigned char* bytes = reinterpret_cast<volatile unsigned char*>(p);
        for (std::size_t i = 0; i < n * sizeof(T); ++i)
            bytes[i] = 0;
        Base().deallocate(p, n);
    }
    template <typename U, typename B>
    bool operator==(const WipingAllocator<U, B>&) const {
        return true;
    }
};

template <typename Base = std::allocator<char16_t>>
using BasicSecureText = std::basic_string<char16_t, std::char_traits<char16_t>, WipingAllocator<char16_t, Base>>;
using SecureText = BasicSecureText<>;

template <typename String>
void Wipe(String& s) {
    volatile char16_t* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

}  // namespace platform::controls
