#pragma once

#include <mbedtls/platform_util.h>

#include <cstddef>
#include <memory>

namespace karvel::browser::api {

// Allocates as Base does, and wipes each block before giving it back: for containers of secrets
// (a saved TLS session holds its master secret), whose old blocks also go on every reallocation.
template <class T, class Base = std::allocator<T>>
struct WipingAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other =
            WipingAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
    };

    WipingAllocator() = default;
    template <class U, class OtherBase>
    explicit WipingAllocator(const WipingAllocator<U, OtherBase>& other) noexcept
        : base(other.base) {}

    T* allocate(std::size_t count) { return base.allocate(count); }
    void deallocate(T* block, std::size_t count) noexcept {
        mbedtls_platform_zeroize(block, count * sizeof(T));
        base.deallocate(block, count);
    }

    friend bool operator==(const WipingAllocator&, const WipingAllocator&) = default;

    [[no_unique_address]] Base base;
};

}  // namespace karvel::browser::api
